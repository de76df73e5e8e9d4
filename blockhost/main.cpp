// blockhost: loads block plug-ins and runs them the way the simulation host does.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "blockhost/CheckCommand.h"
#include "blockhost/CommandErrors.h"
#include "blockhost/RunCommand.h"
#include "blockhost/RunLife.h"
#include "host/ShownText.h"

namespace {

// Printed by --version, which CLI11 handles by throwing from parse, so it leaves through the catch
// in Main with a success status.
constexpr char Version[] = "blockhost 0.1.0";

// Shown below the options by the help of the run subcommand. It is a raw string, so quotes, line
// breaks and the backslash in \xNN reach the reader as typed. The string ends at the first closing
// parenthesis directly followed by a double quote, so the text must not contain that pair. The
// exit statuses listed are a promise to scripts and have to change together with the values the
// commands return.
constexpr char RunFooter[] =
    R"(The diagram (TOML) lists steps = N, the [[blocks]] (name, plugin, optional [blocks.init]),
the [[links]] (from = "BLOCK.OUTPUT", to = "BLOCK.INPUT"), optional [[events]] (step = S from 1
to N, block = "NAME", event = "SEND_FUNCTION", "SCAN_LINKS", "CALC_START", "CALC_RESET",
"MODEL_REVERT", "MODEL_COMMIT", "MODEL_COMMIT_ALT", "GET_HINT" or "DRAW": sent before step S's
calculation), an optional [inputs] file (CSV with a header step,BLOCK.VARIABLE,...; values applied
before the steps they name) and the [record]ed scalars and matrices; optionally the [system]
integers (KEY = VALUE) and how the [host] behaves: transfer_counter = false (no shared transfer
counter), clock = { start = MS, per_call = MS } (a made-up tick count that grows by per_call with
every reading), loaded_from_file = true (the blocks load their texts as a system opened from a
file, system integer 2 = 11), calc_never_started = false (the host's calculation has run before).
Every step applies the step's inputs, carries every link, sends the step's events, then calculates
the blocks in diagram order and records. Host commands that plug-ins ask for are listed on
standard error at the end of the run; none is given to a shell. Message boxes, hints and drawn
icons of plug-ins go to standard error, control characters shown as \xNN.

Language: plug-ins show their messages and captions in the family's own Russian texts unless the
diagram names a language: [language] name = "English", folder = "languages" (a folder inside the
diagram's folder holding English/Dll/Z91.bin). examples/languages/English/Dll/Z91.bin has every
text of the family in English; copy that folder beside a diagram to use it.

A block may give saved_text = "..." (the text it loads after its initial values, as a saved system
gives it; --load-texts replaces it) and setup = ["int 2 = 500", "set 10002 = Table", "event 2",
"ok"] (a user's actions in its setup window: set or int change field ID[.PROPERTY], event N sends
window event N, ok and cancel close the window; a number field stays within its limits). It may
give model_file = "NAME.mdl", a model file inside the diagram's folder that its plug-in may
rewrite; a block of a plug-in with a model template and no model_file gets a fresh copy of the
template in a working folder in $TMPDIR that the run removes (a template is an input of the run,
copied or not: no block may take it as its model file). An optional [tool] script = "NAME"
(inside the diagram's folder) gives the auxiliary tool its editor answers (see tool/README.md).
In every name a diagram gives, a backslash separates folders, as the host reads it.
Temporary files that plug-ins register (a model file's backup) are deleted when the run ends, when
they are still the files the plug-ins made.

Output: a CSV with a header step,BLOCK.VARIABLE,... and one row per step; integers and signals as
integers, doubles in the shortest text that reads back to the same value (nan, inf, -inf). Each
recorded matrix is written as BLOCK.VARIABLE.csv, one line per row; a matrix without elements
as the one line "# ROWSxCOLS" (e.g. "# 0x3"), a matrix without data as an empty file. Output files
appear only when the run succeeds or a block stops it (SIGINT, SIGTERM and SIGHUP stop it and
remove them); with --every-step, step files of an earlier, longer run go too. An output may not
replace anything but a regular file, nor a file the run reads (the diagram, its series and matrix
files, plug-ins and their descriptions, templates, the tool and its script, the language file, the
--load-texts file unless it is also the --save-texts file), nor share its name with another
output. A block's model file and its backup (NAME.res beside it) may be neither an input nor an
output: the run refuses such a file before it starts, naming both its roles.

Exit status: 0 the run succeeded; 1 the run could not finish (an output could not be written, a
matrix not carried, memory ran out); 2 the diagram, an option or an output's place is wrong, a
plug-in is missing, incompatible with this host or refuses the variables of its block description
(reported as FILE:LINE: what is wrong), or the working folder cannot be made: nothing was run; 3 a
block asked the host to stop the calculation (named on standard error): the outputs hold the steps
up to and including the one in which it asked;
128+N signal N stopped the run before its outputs were put in place (a signal is acted on before the
host's next event, the next template copy or the next piece of a matrix file; while the outputs are
put in place, until half of them are: they all get their earlier files back; after that it is
only noted). What a stopped run made is gone within a moment: what takes
longer to remove is left to a detached process, so the run ends at once.)";

// Kept apart from the footer of run because the statuses differ in meaning: 1 here says that a
// plug-in failed, there that the run itself could not finish.
constexpr char CheckFooter[] =
    R"(Exit status: 0 every plug-in loaded, made its block, ran a step and gave back all host memory;
1 a plug-in failed one of these (the others are still checked); 2 a bad option or a missing file.)";

}  // namespace

namespace {

// Builds the command line, parses it into local variables and hands them to one of two commands,
// whose answer becomes the exit status. The parser holds references to these variables, so they
// must stay alive and in place until parse returns. Parsing mistakes are dealt with here; other
// exceptions pass out to ReportErrors in main.
int Main(int argc, char** argv) {
    CLI::App app{"blockhost: loads block-model plug-ins and runs them outside the simulation host"};
    // Exactly one subcommand: with none or with two, parse throws and no command is started.
    app.require_subcommand(1);
    app.set_version_flag("--version", Version);
    // A mistake names what the command line gave (a file that does not exist): shown escaped, as
    // every message is. Set before the subcommands, which take it over.
    app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
        const std::string what = e.what();
        // The simple message is the text of what() followed by a line break and a hint about
        // --help. Cutting off what.size() chars leaves that tail, whose line breaks must stay
        // unescaped. The cut is measured on the raw text, as the escaped text can be longer.
        return host::EscapedText(what) + CLI::FailureMessage::simple(failed, e).substr(what.size());
    });

    std::vector<std::filesystem::path> plugins;
    CLI::App* check = app.add_subcommand(
        "check", "Load each plug-in, create a block, run one step and clean up, reporting what happened");
    // Takes one or more paths. ExistingFile is tested during parsing, so a single missing file or
    // a folder among them refuses the whole command before the first plug-in is loaded.
    check->add_option("plugins", plugins, "Plug-in libraries (NAME.so with NAME.block.toml beside it)")
        ->required()
        ->check(CLI::ExistingFile);
    check->footer(CheckFooter);

    // Filled in by parse. An option that is not given leaves its field as RunOptions set it up,
    // and the defaults named in the help texts below are not put in here but left to the run.
    blockhost::RunOptions run;
    CLI::App* runCommand = app.add_subcommand("run", "Run a diagram of blocks and write what it records as CSV");
    runCommand->footer(RunFooter);
    // Unlike the plug-ins of check, the diagram is not tested for existence here; the path goes to
    // RunDiagramCommand as given.
    runCommand->add_option("diagram", run.diagram, "The diagram file (TOML)")->required();
    runCommand->add_option("-o,--output", run.output, "Write the scalar CSV to FILE instead of standard output")
        ->type_name("FILE");
    // type_name changes only the word that the help shows for the value. It does not test that DIR
    // is a folder or exists.
    runCommand
        ->add_option("--matrix-dir", run.matrixDir,
                     "Write recorded matrices into DIR (default: the output file's folder, or the current folder)")
        ->type_name("DIR");
    // Without disable_flag_override, CLI11 would accept --every-step=false and switch the flag
    // off; with it, that form is a mistake and ends in the catch below.
    runCommand
        ->add_flag("--every-step", run.everyStep,
                   "Also write each recorded matrix after every step, as BLOCK.VARIABLE.step<N>.csv")
        ->disable_flag_override();
    runCommand
        ->add_flag("--move-areas", run.moveAreas,
                   "Give every block a fresh variable area before each of its events, as the simulation host may "
                   "(always so in builds with assertions)")
        ->disable_flag_override();
    runCommand
        ->add_option(
            "--plugins", run.pluginsDir,
            "Look for PLUGIN.so and PLUGIN.block.toml in DIR (default: the plugins folder of the build that the "
            "running blockhost belongs to, build/<preset>/plugins)")
        ->type_name("DIR");
    runCommand
        ->add_option("--load-texts", run.loadTexts,
                     "Load the blocks' saved texts from FILE (written by --save-texts) in place of the diagram's")
        ->type_name("FILE");
    // The parser does not compare this path with --load-texts or any other, so naming one file for
    // both gets through here; the rules in RunFooter about shared files are for the run to apply.
    runCommand->add_option("--save-texts", run.saveTexts, "Save the blocks' texts into FILE at the end of the run")
        ->type_name("FILE");
    runCommand
        ->add_option("--templates", run.templatesDir,
                     "Take model templates ($KIVINCLUDE$) from DIR (default: the include folder of the build that the "
                     "running blockhost belongs to, build/<preset>/include)")
        ->type_name("DIR");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit prints what the exception stands for: the help or version text on standard output,
        // or the failure message set above on standard error. It answers 0 for the first two.
        const int status = app.exit(e);
        // CLI11 has a separate code for each kind of mistake, from 100 up, for instance 105 for a
        // failed ExistingFile test. They are folded into the one status that the footers document.
        return status == 0 ? blockhost::RunSucceeded : blockhost::RunRefused;
    }
    // A subcommand converts to true when the command line named it. This branch returns before the
    // memory limit and the RunLife call, which are made here for a diagram run only.
    if (*check) return blockhost::RunCheck(plugins, std::cout, std::cerr);
    if (*runCommand) {
        // A run whose inputs or blocks want more memory than the machine has ends with a message.
        blockhost::LimitMemoryToAvailable();
        // Whatever the run answers stands until the process ends: a signal after its outputs
        // were put in place must not make it read as a run that wrote nothing.
        blockhost::RunLife::EndsWithTheProcess();
        // The two calls above have to come first: the run takes its memory and puts its outputs in
        // place inside this call.
        return blockhost::RunDiagramCommand(run, std::cout, std::cerr);
    }
    // Parsing has already thrown unless one of the two subcommands was given, so this only gives
    // the function an answer on every path.
    return blockhost::RunRefused;
}

}  // namespace

// Setting up the command line can fail too (out of memory): every error ends in one message.
int main(int argc, char** argv) {
    // The catch in Main takes parse errors only. Whatever else is thrown, while the options are
    // set up or by a command, arrives here, and the answer of ReportErrors becomes the exit status
    // of the process.
    return blockhost::ReportErrors(std::cerr, [&]() -> int { return Main(argc, argv); });
}
