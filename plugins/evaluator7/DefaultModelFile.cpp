// Writes evaluator7's default model file: the template given with the built-in model text in place
// of its placeholder, as the auxiliary tool writes a model file.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "plugins/evaluator7/DefaultModelText.h"
#include "tool/ModelFileFormat.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream templateText;
    templateText << in.rdbuf();
    if (!in) {
        std::cerr << argv[1] << ": cannot read the template\n";
        return 1;
    }
    const auto rendered = z91tool::Render(templateText.str(), {evaluator7::DefaultModelText});
    if (!rendered) {
        std::cerr << argv[1] << ": the template does not take the model text\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << *rendered;
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
