// Writes a calculator deliverable's default model file: its calculator's template with the model
// text the plug-in was built with in place of the placeholder, as the auxiliary tool writes a model
// file, so that a new block starts from the function it computes. Built once per deliverable with
// KIVBCPP_INSTANCE_HEADER (its DefaultModelText.h) and KIVBCPP_INSTANCE (its namespace) defined.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tool/ModelFileFormat.h"
#include KIVBCPP_INSTANCE_HEADER

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string templateText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        std::cerr << argv[1] << ": cannot read the template\n";
        return 1;
    }
    const auto file = z91tool::Render(templateText, {KIVBCPP_INSTANCE::DefaultModelText});
    if (!file) {
        std::cerr << argv[1] << ": the template does not take the model text\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << *file;
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot write the model file\n";
        return 1;
    }
    return 0;
}
