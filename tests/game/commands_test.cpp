// The README's key table says what the command table does: each key it
// names gives the command it names, letters in either case where it says
// so, and no other key gives any.
#include "game/commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The README's words for the commands.
const std::map<std::string, command> WORDS = {
    {"up", command::up},       {"down", command::down}, {"left", command::left},
    {"right", command::right}, {"fire", command::fire}, {"quit", command::quit},
};

struct readmeRow {
    std::string line;
    std::vector<int> codes;
    std::vector<std::string> words;
    bool eitherCase = false;
};

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The keys of a row's first cell: `x` a character, or "space", or "Escape".
std::vector<int> keysOf(const std::string& cell) {
    std::vector<int> codes;
    std::istringstream words(cell);
    for (std::string word; words >> word;) {
        if (word.size() == 3 && word.front() == '`' && word.back() == '`') {
            codes.push_back(static_cast<unsigned char>(word[1]));
        } else if (word == "space") {
            codes.push_back(' ');
        } else if (word == "Escape") {
            codes.push_back(ESCAPE);
        } else {
            ADD_FAILURE() << "a key the test cannot read: " << word << " in " << cell;
        }
    }
    return codes;
}

// "up, left, down, right (either case)" names four commands; "fire along
// the way ..." one: the first word of each item of the list.
std::vector<std::string> wordsOf(const std::string& cell) {
    std::vector<std::string> words;
    std::istringstream items(cell.substr(0, cell.find(" (")));
    for (std::string item; std::getline(items, item, ',');) {
        std::istringstream(item) >> item;
        words.push_back(item);
    }
    return words;
}

// The rows of the table under "## Playing".
std::vector<readmeRow> keyTable() {
    std::ifstream readme(QUORVEX_SOURCE_DIR "/README.md");
    std::vector<readmeRow> rows;
    bool inPlaying = false;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("## ", 0) == 0) {
            inPlaying = line == "## Playing";
            continue;
        }
        if (!inPlaying || line.rfind("|", 0) != 0) {
            if (inTable) {
                break;
            }
            continue;
        }
        inTable = true;
        const auto second = line.find('|', 1);
        const std::string keys = trimmed(line.substr(1, second - 1));
        const std::string does =
            trimmed(line.substr(second + 1, line.find('|', second + 1) - second - 1));
        if (keys == "key" || keys.find_first_not_of('-') == std::string::npos) {
            continue;
        }
        rows.push_back(
            {line, keysOf(keys), wordsOf(does), does.find("(either case)") != std::string::npos});
    }
    return rows;
}

TEST(commandTable, IsTheReadmesKeyTable) {
    const std::vector<readmeRow> rows = keyTable();
    ASSERT_FALSE(rows.empty()) << "no key table under ## Playing in README.md";
    // What the README says each code gives.
    std::map<int, command> said;
    for (const readmeRow& row : rows) {
        SCOPED_TRACE(row.line);
        ASSERT_EQ(row.codes.size(), row.words.size()) << "a command for each key";
        for (std::size_t i = 0; i < row.codes.size(); ++i) {
            const auto word = WORDS.find(row.words[i]);
            ASSERT_NE(word, WORDS.end()) << "no such command: " << row.words[i];
            said[row.codes[i]] = word->second;
            if (row.eitherCase) {
                ASSERT_TRUE(row.codes[i] >= 'a' && row.codes[i] <= 'z')
                    << "either case of a non-letter";
                said[row.codes[i] - 'a' + 'A'] = word->second;
            }
        }
    }
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        const commandKey* key = commandFor(code);
        const auto readme = said.find(code);
        if (readme == said.end()) {
            EXPECT_EQ(key, nullptr) << "a command the README does not list";
        } else {
            ASSERT_NE(key, nullptr) << "a key the README lists gives no command";
            EXPECT_EQ(key->what, readme->second);
        }
    }
}

} // namespace
