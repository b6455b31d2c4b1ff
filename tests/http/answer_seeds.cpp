// Writes each answer that the client's tests play into a folder, as seeds of the answer fuzz
// target: a first byte of 0 (the whole answer in one piece), then the answer.
//   answer_seeds FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "answer_cases.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: answer_seeds FOLDER\n");
        return 2;
    }
    int index = 0;
    for (const kal::test::AnswerCase& c : kal::test::AnswerCases()) {
        const std::string path = std::string(argv[1]) + "/answer-" + std::to_string(++index);
        std::ofstream file(path, std::ios::binary);
        file.put('\0');
        file.write(c.answer.data(), static_cast<std::streamsize>(c.answer.size()));
        if (!file.flush()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
