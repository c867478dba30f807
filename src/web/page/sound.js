// ---- Sound -------------------------------------------------------------
// The bell's beep. Browsers let a page sound only after the player has done
// something; the sound is made ready once the first key's picture is out,
// when the page is idle. It runs only while a beep does: running, it costs
// CPU all the time.
const sound = (() => {
  let audio = null;
  let beeping = 0;

  // WebKit cannot tell when the page is idle: there, just after the next frame.
  function whenIdle(fn) {
    if (typeof requestIdleCallback === 'function') {
      requestIdleCallback(fn, {timeout: 1000});
    } else {
      requestAnimationFrame(() => setTimeout(fn, 0));
    }
  }

  return {
    // The player has pressed a key: from now on the page may sound.
    allow() {
      if (audio === null && window.AudioContext) {
        audio = false;
        whenIdle(() => {
          audio = new AudioContext();
          void audio.suspend();
        });
      }
    },

    async beep() {
      if (!audio) {
        return;
      }
      ++beeping;
      await audio.resume();
      const now = audio.currentTime;
      const tone = audio.createOscillator();
      const gain = audio.createGain();
      tone.type = 'square';
      tone.frequency.value = 880;
      gain.gain.setValueAtTime(0.08, now);
      gain.gain.exponentialRampToValueAtTime(0.001, now + 0.12);
      tone.connect(gain).connect(audio.destination);
      tone.onended = () => {
        if (--beeping === 0) {
          void audio.suspend();
        }
      };
      tone.start(now);
      tone.stop(now + 0.12);
    },
  };
})();
