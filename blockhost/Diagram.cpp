/*
 * Turns a diagram's TOML file into a checked Diagram, stopping at the first mistake it meets.
 * ReadDiagram runs one Reader, whose section methods fill the shared diagram_ in a fixed order:
 * steps come before events, and blocks come before links, events, inputs and the record lists,
 * which refer to blocks by name. ResolveVariable turns such a name into a block index and a
 * variable index. Files that the diagram names are looked up from its own canonical folder, while
 * plug-in libraries and their descriptions come from the plug-in folder. Mistakes go through Fail,
 * which adds the file and line.
 */
#include "blockhost/Diagram.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "abi/BlockAbi.h"
#include "blockhost/InputSeries.h"
#include "host/LanguageModule.h"
#include "host/PathGuard.h"
#include "host/PathRoots.h"
#include "host/SafeToml.h"
#include "host/ShownText.h"
#include "tool/EditorScript.h"

namespace blockhost {

using host::CutText;
using host::Direction;
using host::EscapedText;
using host::FileError;
using host::FormAction;
using host::HostError;
using host::HostFileName;
using host::HostOpensAsWritten;
using host::IsAcceptableLanguageName;
using host::IsPlainName;
using host::LiesInside;
using host::LineOf;
using host::ParseFormAction;
using host::ReadBlockDescription;
using host::ReadFileText;
using host::ReadTomlFile;
using host::ResolveInside;
using host::ShownText;
using host::VariableDescription;

namespace fs = std::filesystem;

namespace {

// Compared exactly by ReadMatrix: a matrix given as "No data" is refused as having no rows.
constexpr std::string_view NoData = "no data";

// Whether path is a regular file, without throwing; a reason other than "there is none" (no
// permission, a loop of symbolic links) goes to `why`.
bool IsRegularFile(const fs::path& path, std::string& why) {
    std::error_code error;
    const bool regular = fs::is_regular_file(path, error);
    // A missing file or parent folder leaves `why` empty, so the caller's message says just that
    // there is no such file. `why` is assigned on each call, so ReadBlock can pass one string
    // twice.
    const bool absent = error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
    why = error && !absent ? error.message() : "";
    return regular;
}

// State alone gets "a "; a further direction whose name starts with a consonant would need its own
// case here.
std::string WithArticle(Direction direction) {
    return (direction == Direction::State ? "a " : "an ") + std::string(DirectionName(direction));
}

// Answers null alike for an absent node, a node that is no array and an array with an element that
// is no table, so callers test the node itself to tell absence from a wrong form. An empty array
// passes. After a result that is not null, as_table() of an element can be dereferenced unchecked.
const toml::array* ArrayOfTables(const toml::node* node) {
    const toml::array* array = node != nullptr ? node->as_array() : nullptr;
    if (array == nullptr) return nullptr;
    for (const toml::node& element : *array)
        if (!element.is_table()) return nullptr;
    return array;
}

// Holds the diagram while it is built. One object serves one Read: the section methods append to
// diagram_'s lists without clearing them, and Read moves the result out.
class Reader {
public:
    // The file is set at once because Fail names it in its messages.
    Reader(const fs::path& file, const fs::path& pluginsDir) : pluginsDir_(pluginsDir) { diagram_.file = file; }

    Diagram Read() {
        const toml::table root = ReadTomlFile(diagram_.file, diagram_.file);
        std::error_code error;
        // The parent path of a bare file name is empty, so the path is made absolute before its
        // folder is taken. The canonical folder has symbolic links and ".." resolved, like the
        // language folder that ReadLanguage compares with it.
        const fs::path absolute = fs::absolute(diagram_.file, error);
        if (!error) folder_ = fs::canonical(absolute.parent_path(), error);
        // One test serves both calls: canonical is skipped when absolute failed, so `error` still
        // holds the first reason.
        if (error) Fail(0, "cannot resolve the diagram's folder: " + error.message());
        // A misspelt optional section, such as "link", would otherwise count as absent and be
        // dropped without a word.
        CheckKeys(root,
                  {"steps", "blocks", "links", "events", "inputs", "record", "language", "system", "host", "tool"},
                  "the diagram");
        ReadSteps(root);
        ReadLanguage(root);
        ReadSystemInts(root);
        ReadHost(root);
        ReadBlocks(root);
        ReadLinks(root);
        ReadEvents(root);
        ReadInputs(root);
        ReadRecord(root);
        ReadTool(root);
        // diagram_ is a member, so a plain return would copy it.
        return std::move(diagram_);
    }

private:
    // It never returns, so code after a failed check may dereference what the check proved, and
    // ResolveNamed needs no return value after its catch.
    [[noreturn]] void Fail(int line, const std::string& what) const { throw FileError(diagram_.file, line, what); }

    // The line reported is that of the key's value. A toml::table iterates in key order, so of
    // several unknown keys the first by name is reported, not the first in the file.
    void CheckKeys(const toml::table& table, std::initializer_list<std::string_view> allowed,
                   const std::string& where) {
        for (const auto& [key, value] : table) {
            bool known = false;
            for (const std::string_view name : allowed) known = known || key.str() == name;
            if (!known) Fail(LineOf(value), "unknown key " + ShownText(key.str()) + " in " + where);
        }
    }

    // A missing key has no line of its own, so the table's is given. An empty text counts as
    // present; what it means is left to each caller.
    std::string RequireString(const toml::table& table, const char* key, const std::string& where) {
        const toml::node* node = table.get(key);
        if (node == nullptr) Fail(LineOf(table), where + " needs " + key);
        const auto value = node->value<std::string>();
        if (!node->is_string()) Fail(LineOf(*node), std::string(key) + " must be a text");
        return *value;
    }

    // Finds only blocks already in diagram_.blocks, so it must not run before ReadBlocks is done.
    // The reason that ResolveVariable writes becomes the message, at the node's line.
    VariableRef ResolveNode(const toml::node& node, const char* what) {
        if (!node.is_string()) Fail(LineOf(node), std::string(what) + " must be a text \"BLOCK.VARIABLE\"");
        std::string why;
        const auto ref = ResolveVariable(diagram_, *node.value<std::string>(), why);
        if (!ref) Fail(LineOf(node), why);
        return *ref;
    }

    // 0 steps are accepted, but then no event can be: ReadEvents wants a step from 1 to this
    // number.
    void ReadSteps(const toml::table& root) {
        const toml::node* node = root.get("steps");
        if (node == nullptr) Fail(1, "the diagram needs steps = N (the number of calculation steps)");
        // The type is tested before the value is dereferenced. 5.0 is refused although it is
        // whole, because TOML reads it as a floating-point value.
        if (!node->is_integer() || *node->value<int64_t>() < 0)
            Fail(LineOf(*node), "steps must be a whole number, 0 or more");
        diagram_.steps = *node->value<int64_t>();
    }

    void ReadLanguage(const toml::table& root) {
        const toml::node* node = root.get("language");
        if (node == nullptr) return;
        if (!node->is_table())
            Fail(LineOf(*node), "language must be a table: [language] name = \"NAME\", folder = \"FOLDER\"");
        const toml::table& table = *node->as_table();
        CheckKeys(table, {"name", "folder"}, "[language]");
        const std::string name = RequireString(table, "name", "[language]");
        if (!IsAcceptableLanguageName(name))
            Fail(LineOf(*table.get("name")),
                 "language name " + ShownText(name) + " must be one plain folder name: no separator, no \"..\"");
        const std::string folder = RequireString(table, "folder", "[language]");
        const int line = LineOf(*table.get("folder"));
        std::error_code error;
        // Read as every name of the diagram is: "lang\\x" is the folder x in lang.
        const std::optional<std::string> read = folder.empty() ? std::string() : HostFileName(folder);
        // A name that HostFileName cannot read and an absolute one both give an empty path. The
        // absolute case needs its own test because folder_ / "/x" would be just "/x". Otherwise
        // canonical resolves the name, or sets `error` if nothing is there.
        const fs::path resolved =
            !read || fs::path(*read).is_absolute() ? fs::path() : fs::canonical(folder_ / *read, error);
        // canonical follows symbolic links, so a link inside the folder that leads out of it is
        // judged by its target.
        if (resolved.empty() || error || !LiesInside(folder_, resolved) || !fs::is_directory(resolved))
            Fail(line, "language folder " + ShownText(folder) + " must be a folder inside the diagram's folder");
        diagram_.language = {name, resolved};
    }

    // [system] "KEY" = VALUE: the host's system integers as the run starts.
    void ReadSystemInts(const toml::table& root) {
        const toml::node* node = root.get("system");
        if (node == nullptr) return;
        if (!node->is_table()) Fail(LineOf(*node), "system must be a table: [system] KEY = VALUE");
        for (const auto& [key, value] : *node->as_table()) {
            int32_t number = 0;
            const std::string_view text = key.str();
            // TOML keys are texts, so the number is parsed from the key. from_chars stops at the
            // first byte it cannot use, and the test of read.ptr is what refuses "12x". "-5" is
            // accepted, "+5" is not, and a number beyond 32 bits sets ec.
            const auto read = std::from_chars(text.data(), text.data() + text.size(), number);
            if (read.ec != std::errc() || read.ptr != text.data() + text.size())
                Fail(LineOf(value), "system integer key " + ShownText(std::string(text)) + " must be a whole number");
            // Read with 64 bits, so that the range test sees 3000000000 as it is and the cast
            // below cannot change a value.
            const auto integer = value.value<int64_t>();
            if (!value.is_integer() || *integer < INT32_MIN || *integer > INT32_MAX)
                Fail(LineOf(value), "system integer " + std::string(text) + " must be a 32-bit whole number");
            diagram_.systemInts[number] = static_cast<int32_t>(*integer);
        }
    }

    void ReadHost(const toml::table& root) {
        const toml::node* node = root.get("host");
        if (node == nullptr) return;
        if (!node->is_table()) Fail(LineOf(*node), "host must be a table: [host] KEY = VALUE");
        const toml::table& table = *node->as_table();
        CheckKeys(table, {"transfer_counter", "clock", "loaded_from_file", "calc_never_started"}, "[host]");
        // Keys that are absent leave DiagramHost's own defaults in place, both for the flags and
        // for the clock.
        DiagramHost& host = diagram_.host;
        ReadFlag(table, "transfer_counter", host.transferCounter);
        ReadFlag(table, "loaded_from_file", host.loadedFromFile);
        ReadFlag(table, "calc_never_started", host.calcNeverStarted);
        if (const toml::node* clock = table.get("clock")) host.clock = ReadClock(*clock);
    }

    // Writes `flag` only when the key is there. A number is no substitute for a boolean: 1 is
    // refused.
    void ReadFlag(const toml::table& table, const char* key, bool& flag) {
        const toml::node* node = table.get(key);
        if (node == nullptr) return;
        if (!node->is_boolean()) Fail(LineOf(*node), std::string(key) + " must be true or false");
        flag = *node->value<bool>();
    }

    // A clock that is given needs both keys. `form` goes along to Milliseconds, so that a missing
    // key is answered with the whole form expected.
    DiagramClock ReadClock(const toml::node& node) {
        const std::string form = "clock must be { start = MS, per_call = MS }";
        const toml::table* table = node.as_table();
        if (table == nullptr) Fail(LineOf(node), form);
        CheckKeys(*table, {"start", "per_call"}, "the clock");
        // Braces evaluate from left to right, so a fault in start is reported before one in
        // per_call.
        return DiagramClock{Milliseconds(*table, "start", form), Milliseconds(*table, "per_call", form)};
    }

    uint32_t Milliseconds(const toml::table& clock, const char* key, const std::string& form) {
        const toml::node* node = clock.get(key);
        if (node == nullptr) Fail(LineOf(clock), form + ": " + key + " is missing");
        const auto value = node->value<int64_t>();
        // The upper bound is what the result type holds: 4294967295 passes and 4294967296 is
        // refused, so the cast below keeps the value.
        if (!node->is_integer() || *value < 0 || *value > UINT32_MAX)
            Fail(LineOf(*node), std::string("the clock's ") + key + " must be a whole number of milliseconds, 0 to " +
                                    std::to_string(UINT32_MAX));
        return static_cast<uint32_t>(*value);
    }

    void ReadBlocks(const toml::table& root) {
        const toml::node* node = root.get("blocks");
        const toml::array* blocks = ArrayOfTables(node);
        // `node` is tested before `blocks`, which is null for an absent key too; the other order
        // would report the wrong mistake and dereference a null node for its line.
        if (node == nullptr) Fail(1, "the diagram has no [[blocks]]");
        if (blocks == nullptr) Fail(LineOf(*node), "blocks must be written as [[blocks]] tables");
        for (const toml::node& entry : *blocks) ReadBlock(*entry.as_table());
        // blocks = [] has no element that is not a table, so it passes the test above and is
        // caught here.
        if (diagram_.blocks.empty()) Fail(LineOf(*node), "the diagram has no [[blocks]]");
    }

    // The order matters: names are checked before paths are built from them, and the description
    // is read before init, whose values are encoded by their variables' types. The block joins
    // diagram_.blocks only at the end, so the search for a second block of the same name sees
    // earlier blocks alone.
    void ReadBlock(const toml::table& table) {
        CheckKeys(table, {"name", "plugin", "init", "saved_text", "setup", "model_file"}, "a block");
        DiagramBlock block;
        block.line = LineOf(table);
        block.name = RequireString(table, "name", "a block");
        block.plugin = RequireString(table, "plugin", "block " + CutText(block.name));
        // ResolveVariable splits a reference at its first dot, so a block with a dot in its name
        // could not be referred to.
        if (!IsPlainName(block.name))
            Fail(LineOf(*table.get("name")),
                 "block name " + ShownText(block.name) + " may hold only letters, digits, _ and -");
        for (const DiagramBlock& other : diagram_.blocks)
            if (other.name == block.name)
                Fail(LineOf(*table.get("name")), "a second block named " + block.name + " (the first is on line " +
                                                     std::to_string(other.line) + ")");
        const int pluginLine = LineOf(*table.get("plugin"));
        // The name becomes part of two paths below; a separator in it could lead out of the
        // plug-in folder.
        if (!IsPlainName(block.plugin))
            Fail(pluginLine, "plug-in name " + ShownText(block.plugin) + " may hold only letters, digits, _ and -");
        // Both files carry the plug-in's name: "gain" needs gain.so and gain.block.toml in the
        // same folder.
        block.library = pluginsDir_ / (block.plugin + ".so");
        const fs::path descriptionFile = pluginsDir_ / (block.plugin + ".block.toml");
        std::string why;
        if (!IsRegularFile(block.library, why))
            Fail(pluginLine, "unknown plug-in " + block.plugin + ": no " + EscapedText(block.library.string()) +
                                 (why.empty() ? "" : " (" + why + ")"));
        if (!IsRegularFile(descriptionFile, why))
            Fail(pluginLine, "plug-in " + block.plugin + " has no block description " +
                                 EscapedText(descriptionFile.string()) + (why.empty() ? "" : " (" + why + ")"));
        // A fault in the description is reported at the diagram's line that chose the plug-in,
        // with the description's own message kept as the detail.
        try {
            block.description = ReadBlockDescription(descriptionFile);
        } catch (const HostError& e) {
            Fail(pluginLine, "plug-in " + block.plugin + ": " + e.what());
        }
        if (const toml::node* init = table.get("init")) {
            if (!init->is_table()) Fail(LineOf(*init), "init must be a table of VARIABLE = value");
            for (const auto& [key, value] : *init->as_table())
                block.init.push_back(ReadInitial(block, key.str(), value));
        }
        if (const toml::node* saved = table.get("saved_text")) {
            if (!saved->is_string()) Fail(LineOf(*saved), "saved_text must be a text");
            block.savedText = saved->as_string()->get();
        }
        if (const toml::node* setup = table.get("setup")) ReadSetupScript(block, *setup);
        if (const toml::node* model = table.get("model_file")) block.modelFile = ReadModelFile(*model);
        diagram_.blocks.push_back(std::move(block));
    }

    void ReadSetupScript(DiagramBlock& block, const toml::node& node) {
        const toml::array* lines = node.as_array();
        if (lines == nullptr) Fail(LineOf(node), "setup must be an array of actions, as [\"set 2 = 500\", \"ok\"]");
        // Set before the loop, so setup = [] counts as scripted with no actions, unlike an absent
        // key.
        block.setupScripted = true;
        for (const toml::node& line : *lines) {
            if (!line.is_string()) Fail(LineOf(line), "a setup action must be a text");
            // New for each line, so nothing that one action set carries over to the next. The
            // actions keep the order in which they are written.
            FormAction action;
            std::string why;
            if (!ParseFormAction(line.as_string()->get(), action, why))
                Fail(LineOf(line), "setup action " + ShownText(line.as_string()->get()) + ": " + why);
            block.setup.push_back(std::move(action));
        }
    }

    // A file the diagram names, inside its folder; a mistake is reported at the name's line.
    fs::path ResolveNamed(const toml::node& at, const std::string& name, const std::string& what) const {
        try {
            return ResolveInside(folder_, name);
        } catch (const HostError& e) {
            Fail(LineOf(at), what + " " + e.what());
        }
    }

    // A model file the block's plug-in may rewrite: a ".mdl" file inside the diagram's folder.
    fs::path ReadModelFile(const toml::node& node) {
        const std::optional<std::string> name = node.value<std::string>();
        if (!name) Fail(LineOf(node), "model_file must be a text: the name of a .mdl file");
        // The test looks at the name as written and minds case: "tank.MDL" is refused.
        if (!name->ends_with(".mdl")) Fail(LineOf(node), "model file " + ShownText(*name) + " is no .mdl file");
        fs::path file = ResolveNamed(node, *name, "model file");
        // The block gets the file's full path, which the host reads with '\' as a separator: a
        // backslash in a folder's name would have the block rewrite a file in another folder.
        if (!HostOpensAsWritten(file)) {
            // What the host would open instead, used by both messages below. If HostFileName gives
            // nothing, the message shows an empty name rather than failing itself.
            const std::string other = EscapedText(HostFileName(file.native()).value_or(std::string()));
            // Tries the folder with a plain file name. If even "x" would not be opened as written,
            // the backslash is in the folder's path and no choice of model file helps; otherwise
            // it is in the part below the folder, and the second message names the file.
            if (!HostOpensAsWritten(folder_ / "x"))
                Fail(LineOf(node), "model file " + ShownText(*name) + ": the diagram's folder " +
                                       EscapedText(folder_.native()) +
                                       " holds a backslash, which the host reads as a separator: it would open " +
                                       other + "; a diagram in this folder cannot give its blocks model files");
            Fail(LineOf(node), "model file " + ShownText(*name) + " is " + EscapedText(file.native()) +
                                   ", which holds a backslash: the host reads it as a separator and would open " +
                                   other);
        }
        std::error_code error;
        // The form with an error_code lets a failure be reported at the diagram's line instead of
        // escaping as a filesystem_error.
        const std::uintmax_t size = fs::file_size(file, error);
        if (error) Fail(LineOf(node), "model file " + ShownText(*name) + ": " + error.message());
        // A file of exactly MaxModelFileBytes is accepted. The shift by 20 divides by 1048576,
        // turning bytes into MiB for the message.
        if (size > MaxModelFileBytes)
            Fail(LineOf(node), "model file " + ShownText(*name) + " is larger than " +
                                   std::to_string(MaxModelFileBytes >> 20) + " MiB");
        return file;
    }

    void ReadTool(const toml::table& root) {
        const toml::node* node = root.get("tool");
        if (node == nullptr) return;
        if (!node->is_table()) Fail(LineOf(*node), "tool must be a table: [tool] script = \"NAME\"");
        const toml::table& table = *node->as_table();
        CheckKeys(table, {"script"}, "[tool]");
        const std::string name = RequireString(table, "script", "[tool]");
        const fs::path file = ResolveNamed(*table.get("script"), name, "tool script");
        // The path and the text are both kept. The check below works on the stored text, not on a
        // second reading of the file.
        diagram_.toolScriptFile = file;
        diagram_.toolScript =
            ReadFileText(file, (diagram_.file.parent_path() / name).lexically_normal(), MaxToolScriptBytes);
        // Checked now, so that a mistake in it costs no run: the tool would only fall back to its defaults.
        std::string why;
        if (!z91tool::ParseEditorScript(diagram_.toolScript, &why))
            Fail(LineOf(*table.get("script")), "tool script " + ShownText(name) + ", " + why);
    }

    // A matrix is kept as numbers with its shape, while a scalar is encoded into its bytes here.
    // Either way the result holds the variable's index in the block's description, not its name.
    InitialValue ReadInitial(const DiagramBlock& block, std::string_view name, const toml::node& value) {
        const auto index = block.description.Find(std::string(name));
        const int line = LineOf(value);
        if (!index) Fail(line, "block " + block.name + " (" + block.plugin + ") has no variable " + CutText(name));
        const VariableDescription& variable = block.description.variables[static_cast<std::size_t>(*index)];
        InitialValue initial;
        initial.variable = *index;
        const std::string what = block.name + "." + variable.name;
        std::string why;
        if (variable.IsMatrix()) {
            ReadMatrix(initial.matrix, variable, value, what);
            return initial;
        }
        // 2 and 2.0 are different TOML types and go to different encoders. Each gets the
        // variable's type letter and can refuse the value by answering nothing, with the reason in
        // `why`; the one test after the branches covers both.
        std::optional<ScalarBytes> bytes;
        if (value.is_integer())
            bytes = EncodeInteger(variable.type[0], *value.value<int64_t>(), why);
        else if (value.is_floating_point())
            bytes = EncodeDouble(variable.type[0], *value.value<double>(), why);
        else
            Fail(line, what + " is a scalar of type " + variable.type + ": give it a number");
        if (!bytes) Fail(line, what + ": " + why);
        initial.scalar = *bytes;
        return initial;
    }

    // Rows as arrays of numbers; "no data" for a matrix without data; { cols = N } for a matrix of
    // 0 rows and N columns.
    void ReadMatrix(MatrixValue& matrix, const VariableDescription& variable, const toml::node& value,
                    const std::string& what) {
        const int line = LineOf(value);
        if (value.is_string() && *value.value<std::string>() == NoData) {
            matrix.noData = true;
            return;
        }
        if (const toml::table* shape = value.as_table()) {
            CheckKeys(*shape, {"cols"}, what);
            const toml::node* cols = shape->get("cols");
            // The upper bound keeps the cast to 32 bits below from changing N. The short circuit
            // matters: the value is dereferenced only once it is known to be an integer.
            if (cols == nullptr || !cols->is_integer() || *cols->value<int64_t>() < 0 ||
                *cols->value<int64_t>() > std::numeric_limits<int32_t>::max())
                Fail(line, what + ": an empty matrix is written { cols = N }, N a whole number, 0 or more");
            matrix.cols = static_cast<int32_t>(*cols->value<int64_t>());
            return;
        }
        const toml::array* rows = value.as_array();
        if (rows == nullptr)
            Fail(line, what + " is a matrix: give it rows, as [[1.0, 2.0], [3.0, 4.0]], or \"" + std::string(NoData) +
                           "\", or { cols = N } for 0 rows");
        // The second letter of a matrix type is that of its elements; whatever is not 'L' is
        // checked as 'D'.
        const char element = variable.type[1] == 'L' ? 'L' : 'D';
        std::string why;
        // An empty array runs this loop no times and adds no rows, while [[]] gives 1 row of 0
        // columns.
        for (const toml::node& rowNode : *rows) {
            const toml::array* row = rowNode.as_array();
            if (row == nullptr) Fail(LineOf(rowNode), what + ": each row must be an array of numbers");
            // rows is still 0 at the first row, which sets the width for the rest: [[1, 2], [3]]
            // gives cols = 2 and fails at the second row. This is why rows is counted only at the
            // end of the loop.
            if (matrix.rows == 0) matrix.cols = static_cast<int32_t>(row->size());
            if (static_cast<int32_t>(row->size()) != matrix.cols)
                Fail(LineOf(rowNode), what + ": every row needs " + std::to_string(matrix.cols) + " values");
            for (const toml::node& node : *row) {
                std::optional<ScalarBytes> checked;
                double number = 0;
                // The elements of a logical matrix are bytes; a double matrix takes any integer.
                if (node.is_integer()) {
                    checked = EncodeInteger(element, *node.value<int64_t>(), why);
                    number = static_cast<double>(*node.value<int64_t>());
                } else if (node.is_floating_point()) {
                    checked = EncodeDouble(element, *node.value<double>(), why);
                    number = *node.value<double>();
                } else {
                    Fail(LineOf(node), what + ": matrix elements must be numbers");
                }
                if (!checked) Fail(LineOf(node), std::string(what).append(": ").append(why));
                // `checked` serves as a test only; what is kept is the double. Elements lie row
                // after row, so the one in row r and column c is at r * cols + c: in [[1, 2], [3,
                // 4]] the 3 is at index 2.
                matrix.elements.push_back(number);
            }
            ++matrix.rows;
        }
    }

    void ReadLinks(const toml::table& root) {
        const toml::node* node = root.get("links");
        if (node == nullptr) return;
        const toml::array* links = ArrayOfTables(node);
        if (links == nullptr) Fail(LineOf(*node), "links must be written as [[links]] tables");
        for (const toml::node& entry : *links) {
            const toml::table& table = *entry.as_table();
            CheckKeys(table, {"from", "to"}, "a link");
            // Both keys are tested here because the next statement dereferences them.
            if (table.get("from") == nullptr || table.get("to") == nullptr)
                Fail(LineOf(table), "a link needs from = \"BLOCK.OUTPUT\" and to = \"BLOCK.INPUT\"");
            // Both ends are resolved, from first, before directions and types are looked at, so an
            // unknown name is reported ahead of the other mistakes.
            DiagramLink link{ResolveNode(*table.get("from"), "from"), ResolveNode(*table.get("to"), "to"),
                             LineOf(table)};
            const VariableDescription& from = diagram_.Variable(link.from);
            const VariableDescription& to = diagram_.Variable(link.to);
            const int toLine = LineOf(*table.get("to"));
            if (from.direction != Direction::Output)
                Fail(LineOf(*table.get("from")), link.from.text + " is " + WithArticle(from.direction) +
                                                     ", not an output: a link starts at an output");
            if (to.direction != Direction::Input)
                Fail(toLine,
                     link.to.text + " is " + WithArticle(to.direction) + ", not an input: a link ends at an input");
            // The type texts are compared whole and nothing is converted, so a scalar does not
            // link to a matrix, nor one number type to another.
            if (from.type != to.type)
                Fail(toLine, "cannot link " + link.from.text + " (type " + from.type + ") to " + link.to.text +
                                 " (type " + to.type + "): the types differ");
            // Only the `to` ends are compared: one output may feed many inputs. Indexes are
            // compared, not texts. A link between two variables of the same block is not refused.
            for (const DiagramLink& other : diagram_.links)
                if (other.to.block == link.to.block && other.to.variable == link.to.variable)
                    Fail(toLine, link.to.text + " already has a link (from " + other.from.text + ", line " +
                                     std::to_string(other.line) + "); an input takes at most one");
            diagram_.links.push_back(std::move(link));
        }
    }

    void ReadEvents(const toml::table& root) {
        const toml::node* node = root.get("events");
        if (node == nullptr) return;
        const toml::array* events = ArrayOfTables(node);
        if (events == nullptr) Fail(LineOf(*node), "events must be written as [[events]] tables");
        for (const toml::node& entry : *events) {
            const toml::table& table = *entry.as_table();
            CheckKeys(table, {"step", "block", "event"}, "an event");
            DiagramEvent event;
            event.line = LineOf(table);
            const toml::node* step = table.get("step");
            // An absent step has no line of its own, so the event's is given.
            if (step == nullptr || !step->is_integer() || *step->value<int64_t>() < 1)
                Fail(step != nullptr ? LineOf(*step) : event.line, "an event needs step = N, 1 or more");
            event.step = *step->value<int64_t>();
            // It would never be sent: refused as a series row after the last step is.
            if (event.step > diagram_.steps)
                Fail(LineOf(*step), "an event's step " + std::to_string(event.step) + " comes after the last step (" +
                                        std::to_string(diagram_.steps) + ")");
            const std::string block = RequireString(table, "block", "an event");
            // A negative event.block means that none is found yet, so the loop ends at the first
            // match. ReadBlock refuses a second block of the same name, so there is no other.
            for (std::size_t b = 0; b < diagram_.blocks.size() && event.block < 0; ++b)
                if (diagram_.blocks[b].name == block) event.block = static_cast<int>(b);
            if (event.block < 0) Fail(LineOf(*table.get("block")), "no block named " + CutText(block));
            const std::string name = RequireString(table, "event", "an event");
            bool known = false;
            for (const auto& [eventName, code] : DiagramEventNames())
                if (eventName == name) {
                    event.event = code;
                    known = true;
                }
            if (!known) {
                // Built from the same table as the lookup above, so a name added to
                // DiagramEventNames appears here by itself.
                std::string names;
                for (const auto& entryName : DiagramEventNames())
                    names += (names.empty() ? "" : ", ") + entryName.first;
                Fail(LineOf(*table.get("event")), "unknown event " + CutText(name) + "; known: " + names);
            }
            diagram_.events.push_back(event);
        }
        // Events may be written in any order. The stable sort keeps the file's order within a
        // step: A at step 3, B at 1 and C at 3 become B, A, C.
        std::stable_sort(diagram_.events.begin(), diagram_.events.end(),
                         [](const DiagramEvent& a, const DiagramEvent& b) { return a.step < b.step; });
    }

    // ReadInputSeries is handed diagram_ itself, with its steps, blocks, links and events already
    // in place; an earlier call would hand over less.
    void ReadInputs(const toml::table& root) {
        const toml::node* node = root.get("inputs");
        if (node == nullptr) return;
        if (!node->is_table()) Fail(LineOf(*node), "inputs must be a table: [inputs] file = \"NAME.csv\"");
        const toml::table& table = *node->as_table();
        CheckKeys(table, {"file"}, "[inputs]");
        const std::string name = RequireString(table, "file", "[inputs]");
        const fs::path file = ResolveNamed(*table.get("file"), name, "input series");
        // Messages name the series as the diagram does.
        ReadInputSeries(diagram_, file, (diagram_.file.parent_path() / name).lexically_normal(), folder_);
    }

    void ReadRecord(const toml::table& root) {
        const toml::node* node = root.get("record");
        if (node == nullptr) return;
        if (!node->is_table())
            Fail(LineOf(*node), "record must be a table: [record] scalars = [...], matrices = [...]");
        const toml::table& table = *node->as_table();
        CheckKeys(table, {"scalars", "matrices"}, "[record]");
        // The flag says which kind of variable each list takes, so one method serves both. Either
        // key may be absent.
        ReadRecordList(table, "scalars", false, diagram_.scalars);
        ReadRecordList(table, "matrices", true, diagram_.matrices);
    }

    // Appends to `out` in the order of the file. An element that is no text is refused by
    // ResolveNode, which names `key` in its message.
    void ReadRecordList(const toml::table& table, const char* key, bool matrices, std::vector<VariableRef>& out) {
        const toml::node* node = table.get(key);
        if (node == nullptr) return;
        if (!node->is_array()) Fail(LineOf(*node), std::string(key) + " must be a list of \"BLOCK.VARIABLE\"");
        for (const toml::node& element : *node->as_array()) {
            const VariableRef ref = ResolveNode(element, key);
            if (diagram_.Variable(ref).IsMatrix() != matrices)
                Fail(LineOf(element), ref.text + (matrices ? " is not a matrix; record it among the scalars"
                                                           : " is a matrix; record it among the matrices"));
            // Comparing with this list alone is enough, since the test above keeps a variable of
            // this kind out of the other list.
            for (const VariableRef& other : out)
                if (other.block == ref.block && other.variable == ref.variable)
                    Fail(LineOf(element), ref.text + " is recorded twice");
            out.push_back(ref);
        }
    }

    // Links, events and record lists hold positions in diagram_.blocks, so blocks must not be
    // reordered or removed once those have been read.
    Diagram diagram_;
    fs::path pluginsDir_;
    // Canonical. Read sets it before the sections, because ReadLanguage and ResolveNamed start
    // from it.
    fs::path folder_;
};

}  // namespace

// The table is built once, at the first call, and lives until the process ends, so the reference
// may be kept. ReadEvents compares names exactly, case included, and lists them in this order when
// one is unknown.
const std::vector<std::pair<std::string, uint32_t>>& DiagramEventNames() {
    static const std::vector<std::pair<std::string, uint32_t>> names = {
        {"SEND_FUNCTION", BLOCK_EVENT_SEND_FUNCTION},
        {"SCAN_LINKS", BLOCK_EVENT_SCAN_LINKS},
        {"CALC_START", BLOCK_EVENT_CALC_START},
        {"CALC_RESET", BLOCK_EVENT_CALC_RESET},
        {"MODEL_REVERT", BLOCK_EVENT_MODEL_REVERT},
        {"MODEL_COMMIT", BLOCK_EVENT_MODEL_COMMIT},
        {"MODEL_COMMIT_ALT", BLOCK_EVENT_MODEL_COMMIT_ALT},
        {"GET_HINT", BLOCK_EVENT_GET_HINT},
        {"DRAW", BLOCK_EVENT_DRAW},
    };
    return names;
}

// Splits at the first dot, so later dots belong to the variable: "A.b.c" is the variable b.c of
// block A. A failure fills `why` and answers nothing; a success leaves `why` as it was.
std::optional<VariableRef> ResolveVariable(const Diagram& diagram, const std::string& text, std::string& why) {
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos) {
        why = ShownText(text) + " is not BLOCK.VARIABLE";
        return std::nullopt;
    }
    const std::string blockName = text.substr(0, dot);
    const std::string variableName = text.substr(dot + 1);
    for (std::size_t b = 0; b < diagram.blocks.size(); ++b) {
        if (diagram.blocks[b].name != blockName) continue;
        const auto index = diagram.blocks[b].description.Find(variableName);
        // The block's name has matched, so a missing variable ends the search with its own message
        // rather than "no block named".
        if (!index) {
            why = "block " + blockName + " (" + diagram.blocks[b].plugin + ") has no variable " + CutText(variableName);
            return std::nullopt;
        }
        // The text is kept beside the indexes; ReadLinks and ReadRecordList use it to name the
        // variable in their messages.
        return VariableRef{static_cast<int>(b), *index, text};
    }
    why = "no block named " + CutText(blockName);
    return std::nullopt;
}

// Each call has a Reader of its own, so nothing carries over from one diagram to the next.
Diagram ReadDiagram(const fs::path& file, const fs::path& pluginsDir) {
    return Reader(file, pluginsDir).Read();
}

}  // namespace blockhost
