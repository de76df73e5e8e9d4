// blockhost: loads block plug-ins and runs them the way the simulation host does.
#include <CLI/CLI.hpp>
#include <iostream>

#include "host/CallLog.h"
#include "host/CheckCommand.h"

int main(int argc, char** argv) {
    CLI::App app{"blockhost: loads block-model plug-ins and runs them outside the simulation host"};
    app.require_subcommand(1);

    // Declared before the parse because CLI11 keeps a reference to it and fills it then.
    std::vector<std::filesystem::path> plugins;
    CLI::App* check = app.add_subcommand(
        "check", "Load each plug-in, create a block, run one step and clean up, reporting what happened");
    check->add_option("plugins", plugins, "Plug-in libraries (NAME.so with NAME.block.toml beside it)")
        ->required()
        ->check(CLI::ExistingFile);

    // On a bad command line or a help request this returns from main with CLI11's exit code, so
    // nothing below runs.
    CLI11_PARSE(app, argc, argv);

    if (*check) return host::RunCheck(plugins, std::cout, std::cerr);
    return 2;
}
