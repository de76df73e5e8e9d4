/*
 * Turns a TOML diagram file into a checked Diagram, stopping at the first error with a
 * DiagramError that names file and line. Reader parses the file, then fills one Diagram section by
 * section; later sections look up blocks, links and the step count stored by earlier ones, so
 * their order is fixed. Each block brings in its plug-in's description, against which initial
 * values, links, input columns and recorded variables are checked. The input series is a CSV file
 * that ResolveInside must first place within the diagram's folder.
 */
#include "host/Diagram.h"

#include <toml++/toml.h>

#include <charconv>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string_view>

namespace host {
namespace fs = std::filesystem;

namespace {

// Gives the prefix that diagram messages share: plant.toml and 12 become "plant.toml:12: ".
std::string Location(const fs::path& file, int line) {
    return file.string() + ":" + std::to_string(line) + ": ";
}

int LineOf(const toml::node& node) {
    return static_cast<int>(node.source().begin.line);
}

// Block and plug-in names become file names (the plug-in's library, recorded matrices), so they
// may hold nothing that could name another folder.
bool IsPlainName(const std::string& name) {
    // An empty name is refused here, since the loop alone would accept it. The dot is not among
    // the allowed characters, so a block name cannot blur the BLOCK.VARIABLE split in Resolve.
    if (name.empty()) return false;
    for (const char c : name) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Whether path is a regular file, without throwing; a reason other than "there is none" (no
// permission, a loop of symbolic links) goes to `why`.
bool IsRegularFile(const fs::path& path, std::string& why) {
    std::error_code error;
    const bool regular = fs::is_regular_file(path, error);
    const bool absent = error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
    // Set on every call, so an earlier reason never lingers. It is also empty when the path exists
    // but is something else, such as a folder; callers then report it as simply not there.
    why = error && !absent ? error.message() : "";
    return regular;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

struct CsvRecord {
    int line = 0;  // where the record starts
    std::vector<std::string> cells;
};

// The records of a CSV text as spreadsheets and simulation tools write it: a UTF-8 byte order
// mark is skipped, lines end in LF, CR LF or CR, and a value may be quoted ("" inside quotes is
// one "), so a quoted header or number reads like an unquoted one. Blank lines are skipped.
template <class FailFn>
std::vector<CsvRecord> SplitCsv(std::string_view text, const FailFn& fail) {
    // Left in place, the mark would become part of the first cell, and ReadSeries would not
    // recognise the "step" header.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<CsvRecord> records;
    CsvRecord record{1, {}};
    std::string cell;
    bool quotedRecord = false;
    int line = 1;
    const auto lineEnd = [&text](std::size_t at) -> std::size_t {  // length of the line end at `at`, or 0
        if (text[at] == '\n') return 1;
        if (text[at] != '\r') return 0;
        return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    };
    const auto endCell = [&] {
        record.cells.emplace_back(Trim(cell));
        cell.clear();
    };
    const auto endRecord = [&] {
        endCell();
        // quotedRecord separates a line holding only "", which is a record with one empty cell,
        // from a line with nothing on it.
        const bool blank = record.cells.size() == 1 && record.cells[0].empty() && !quotedRecord;
        if (!blank) records.push_back(std::move(record));
        // The main loop has already counted the line end, so this is the line on which the next
        // record starts.
        record = CsvRecord{line, {}};
        quotedRecord = false;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (const std::size_t end = lineEnd(at)) {
            at += end;
            ++line;
            endRecord();
        } else if (c == ',') {
            ++at;
            endCell();
        } else if (c == '"' && Trim(cell).empty()) {
            // Remembers the opening line, because a missing closing quote is noticed only at the
            // end of the text, perhaps many lines later.
            const int start = line;
            cell.clear();
            quotedRecord = true;
            for (++at;; ++at) {
                if (at >= text.size()) fail(start, "a quoted value has no closing quote");
                if (text[at] == '"') {
                    // A doubled quote stands for one: "a""b" gives a"b. The extra step here skips
                    // the second quote, and the loop's own step moves past the first.
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        cell += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                if (const std::size_t quotedEnd = lineEnd(at)) {
                    line += 1;
                    cell.append(text.substr(at, quotedEnd));
                    // The loop adds one more itself, so a CR LF of length 2 advances by 1 here and
                    // 1 there.
                    at += quotedEnd - 1;
                    continue;
                }
                cell += text[at];
            }
            while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
            // Only a comma, a line end or the end of the text may follow the closing quote; "a"b
            // is refused rather than joined.
            if (at < text.size() && text[at] != ',' && lineEnd(at) == 0)
                fail(line, "text after a quoted value; quote the whole value");
        } else {
            cell += c;
            ++at;
        }
    }
    // Text that ends in a line end leaves nothing pending, so no extra record appears.
    // quotedRecord covers a final "" with no line end, where both the cell and the record are
    // still empty.
    if (!cell.empty() || !record.cells.empty() || quotedRecord) endRecord();
    return records;
}

std::string WithArticle(Direction direction) {
    return (direction == Direction::State ? "a " : "an ") + std::string(DirectionName(direction));
}

// Answers nullptr both for a missing node and for one of the wrong shape, so callers test the node
// itself to choose the message. An empty array passes, which is why ReadBlocks checks for blocks
// again afterwards.
const toml::array* ArrayOfTables(const toml::node* node) {
    const toml::array* array = node != nullptr ? node->as_array() : nullptr;
    if (array == nullptr) return nullptr;
    for (const toml::node& element : *array)
        if (!element.is_table()) return nullptr;
    return array;
}

// Builds one Diagram and moves it out at the end of Read, so a Reader serves for a single call.
// Its methods report errors by throwing; apart from Resolve and ParseStep, which answer failure to
// their callers, a method that returns has accepted its part.
class Reader {
public:
    Reader(const fs::path& file, const fs::path& pluginsDir) : pluginsDir_(pluginsDir) { diagram_.file = file; }

    Diagram Read() {
        toml::table root;
        try {
            root = toml::parse_file(diagram_.file.string());
        } catch (const toml::parse_error& e) {
            Fail(static_cast<int>(e.source().begin.line), std::string(e.description()));
        }
        std::error_code error;
        // The path is made absolute first because a bare file name has an empty parent path, which
        // canonical cannot resolve. The result is the base for the input series.
        folder_ = fs::canonical(fs::absolute(diagram_.file).parent_path(), error);
        if (error) Fail(1, "cannot resolve the diagram's folder: " + error.message());
        // Refusing unknown keys turns a misspelling such as "link" into an error; otherwise the
        // section would be silently skipped, as links are optional.
        CheckKeys(root, {"steps", "blocks", "links", "inputs", "record"}, "the diagram");
        // The order matters: links, inputs and record resolve names against the blocks, input rows
        // are bounded by the steps, and input columns are refused when a link already feeds them.
        ReadSteps(root);
        ReadBlocks(root);
        ReadLinks(root);
        ReadInputs(root);
        ReadRecord(root);
        return std::move(diagram_);
    }

private:
    // Never returns, so callers may dereference what they have just tested without an else branch.
    [[noreturn]] void Fail(int line, const std::string& what) const {
        throw DiagramError(Location(diagram_.file, line) + what);
    }

    void CheckKeys(const toml::table& table, std::initializer_list<std::string_view> allowed,
                   const std::string& where) {
        for (const auto& [key, value] : table) {
            bool known = false;
            for (const std::string_view name : allowed) known = known || key.str() == name;
            if (!known) Fail(LineOf(value), "unknown key \"" + std::string(key.str()) + "\" in " + where);
        }
    }

    // The value is dereferenced only after the type test, since it is empty for a node that is not
    // a text. An empty text passes here and is refused later by IsPlainName or ResolveInside.
    std::string RequireString(const toml::table& table, const char* key, const std::string& where) {
        const toml::node* node = table.get(key);
        if (node == nullptr) Fail(LineOf(table), where + " needs " + key);
        const auto value = node->value<std::string>();
        if (!node->is_string()) Fail(LineOf(*node), std::string(key) + " must be a text");
        return *value;
    }

    // "block.variable" against the blocks read so far; answers nullopt and says why.
    std::optional<VariableRef> Resolve(const std::string& text, std::string& why) const {
        // Splits at the first dot, so "pump.a.b" means variable a.b of block pump.
        const std::size_t dot = text.find('.');
        if (dot == std::string::npos) {
            why = "\"" + text + "\" is not BLOCK.VARIABLE";
            return std::nullopt;
        }
        const std::string blockName = text.substr(0, dot);
        const std::string variableName = text.substr(dot + 1);
        for (std::size_t b = 0; b < diagram_.blocks.size(); ++b) {
            if (diagram_.blocks[b].name != blockName) continue;
            const auto index = diagram_.blocks[b].description.Find(variableName);
            if (!index) {
                why = "block " + blockName + " (" + diagram_.blocks[b].plugin + ") has no variable " + variableName;
                return std::nullopt;
            }
            // Holds the block's position in diagram_.blocks, not a pointer, so blocks must keep
            // their order once references exist. The original text is kept for messages.
            return VariableRef{static_cast<int>(b), *index, text};
        }
        why = "no block named " + blockName;
        return std::nullopt;
    }

    VariableRef ResolveNode(const toml::node& node, const char* what) {
        if (!node.is_string()) Fail(LineOf(node), std::string(what) + " must be a text \"BLOCK.VARIABLE\"");
        std::string why;
        const auto ref = Resolve(*node.value<std::string>(), why);
        if (!ref) Fail(LineOf(node), why);
        return *ref;
    }

    void ReadSteps(const toml::table& root) {
        const toml::node* node = root.get("steps");
        if (node == nullptr) Fail(1, "the diagram needs steps = N (the number of calculation steps)");
        // The type is tested first, so 3.0 is refused although it is whole. With 0 steps a diagram
        // is valid, but then no input row can be, as ParseStep wants a step from 1 up to this
        // number.
        if (!node->is_integer() || *node->value<int64_t>() < 0)
            Fail(LineOf(*node), "steps must be a whole number, 0 or more");
        diagram_.steps = *node->value<int64_t>();
    }

    void ReadBlocks(const toml::table& root) {
        const toml::node* node = root.get("blocks");
        const toml::array* blocks = ArrayOfTables(node);
        if (node == nullptr) Fail(1, "the diagram has no [[blocks]]");
        if (blocks == nullptr) Fail(LineOf(*node), "blocks must be written as [[blocks]] tables");
        for (const toml::node& entry : *blocks) ReadBlock(*entry.as_table());
        if (diagram_.blocks.empty()) Fail(LineOf(*node), "the diagram has no [[blocks]]");
    }

    // Names are checked before they become paths, the files before the description is read, and
    // the description before init, whose values need the variable types. The block is stored only
    // at the end, so the search for duplicates never meets the block itself.
    void ReadBlock(const toml::table& table) {
        CheckKeys(table, {"name", "plugin", "init"}, "a block");
        DiagramBlock block;
        block.line = LineOf(table);
        block.name = RequireString(table, "name", "a block");
        block.plugin = RequireString(table, "plugin", "block " + block.name);
        if (!IsPlainName(block.name))
            Fail(LineOf(*table.get("name")),
                 "block name \"" + block.name + "\" may hold only letters, digits, _ and -");
        for (const DiagramBlock& other : diagram_.blocks)
            if (other.name == block.name)
                Fail(LineOf(*table.get("name")), "a second block named " + block.name + " (the first is on line " +
                                                     std::to_string(other.line) + ")");
        const int pluginLine = LineOf(*table.get("plugin"));
        // Checked before the paths are built: a name such as ../x would otherwise point outside
        // the plug-ins folder.
        if (!IsPlainName(block.plugin))
            Fail(pluginLine, "plug-in name \"" + block.plugin + "\" may hold only letters, digits, _ and -");
        // Each plug-in is a pair of files: for the name pid in folder plugins, plugins/pid.so and
        // plugins/pid.block.toml. Both must exist.
        block.library = pluginsDir_ / (block.plugin + ".so");
        const fs::path descriptionFile = pluginsDir_ / (block.plugin + ".block.toml");
        std::string why;
        if (!IsRegularFile(block.library, why))
            Fail(pluginLine, "unknown plug-in " + block.plugin + ": no " + block.library.string() +
                                 (why.empty() ? "" : " (" + why + ")"));
        if (!IsRegularFile(descriptionFile, why))
            Fail(pluginLine, "plug-in " + block.plugin + " has no block description " + descriptionFile.string() +
                                 (why.empty() ? "" : " (" + why + ")"));
        try {
            block.description = ReadBlockDescription(descriptionFile);
        } catch (const HostError& e) {
            // Restates the failure at the line that names the plug-in, since that is the line of
            // the diagram which led to the description.
            Fail(pluginLine, "plug-in " + block.plugin + ": " + e.what());
        }
        if (const toml::node* init = table.get("init")) {
            if (!init->is_table()) Fail(LineOf(*init), "init must be a table of VARIABLE = value");
            // TOML forbids repeated keys in a table and the parser refuses them, so no search for
            // duplicates is needed here.
            for (const auto& [key, value] : *init->as_table())
                block.init.push_back(ReadInitial(block, key.str(), value));
        }
        diagram_.blocks.push_back(std::move(block));
    }

    // Fills either the scalar bytes or the rows, columns and elements, depending on whether the
    // description says matrix.
    InitialValue ReadInitial(const DiagramBlock& block, std::string_view name, const toml::node& value) {
        const auto index = block.description.Find(std::string(name));
        const int line = LineOf(value);
        if (!index) Fail(line, "block " + block.name + " (" + block.plugin + ") has no variable " + std::string(name));
        const VariableDescription& variable = block.description.variables[static_cast<std::size_t>(*index)];
        InitialValue initial;
        initial.variable = *index;
        const std::string what = block.name + "." + variable.name;
        std::string why;
        if (variable.IsMatrix()) {
            ReadMatrix(initial, variable, value, what);
            return initial;
        }
        std::optional<ScalarBytes> bytes;
        // Integers and floating-point numbers go to separate encoders, so an integer is not passed
        // through double first, where 9007199254740993 would lose its last digit.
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

    // Stores the elements row after row: [[1, 2], [3, 4]] gives 2 rows, 2 columns and elements 1,
    // 2, 3, 4, so row r, column c is at r * cols + c.
    void ReadMatrix(InitialValue& initial, const VariableDescription& variable, const toml::node& value,
                    const std::string& what) {
        const int line = LineOf(value);
        const toml::array* rows = value.as_array();
        if (rows == nullptr) Fail(line, what + " is a matrix: give it rows, as [[1.0, 2.0], [3.0, 4.0]]");
        std::string why;
        for (const toml::node& rowNode : *rows) {
            const toml::array* row = rowNode.as_array();
            if (row == nullptr) Fail(LineOf(rowNode), what + ": each row must be an array of numbers");
            // The first row sets the width for the others, which relies on initial.rows starting
            // at 0. Rows may be empty: [[], []] is accepted as 2 rows of 0 columns.
            if (initial.rows == 0) initial.cols = static_cast<int32_t>(row->size());
            if (static_cast<int32_t>(row->size()) != initial.cols)
                Fail(LineOf(rowNode), what + ": every row needs " + std::to_string(initial.cols) + " values");
            for (const toml::node& element : *row) {
                // The encoded bytes serve only to test that the element type can take the number;
                // what is stored is the number as a double, whatever the type.
                std::optional<ScalarBytes> checked;
                double number = 0;
                if (element.is_integer()) {
                    // The elements of a logical matrix are bytes; a double matrix takes any integer.
                    checked = EncodeInteger(variable.type[1] == 'L' ? 'L' : 'D', *element.value<int64_t>(), why);
                    number = static_cast<double>(*element.value<int64_t>());
                } else if (element.is_floating_point()) {
                    checked = EncodeDouble(variable.type[1] == 'L' ? 'L' : 'D', *element.value<double>(), why);
                    number = *element.value<double>();
                } else {
                    Fail(LineOf(element), what + ": matrix elements must be numbers");
                }
                if (!checked) Fail(LineOf(element), what + ": " + why);
                initial.elements.push_back(number);
            }
            ++initial.rows;
        }
    }

    // Accepts a link only from an output to an input of the same type. Links are optional, and one
    // output may feed several inputs, but an input has at most one source.
    void ReadLinks(const toml::table& root) {
        const toml::node* node = root.get("links");
        if (node == nullptr) return;
        const toml::array* links = ArrayOfTables(node);
        if (links == nullptr) Fail(LineOf(*node), "links must be written as [[links]] tables");
        for (const toml::node& entry : *links) {
            const toml::table& table = *entry.as_table();
            CheckKeys(table, {"from", "to"}, "a link");
            if (table.get("from") == nullptr || table.get("to") == nullptr)
                Fail(LineOf(table), "a link needs from = \"BLOCK.OUTPUT\" and to = \"BLOCK.INPUT\"");
            // Braces evaluate their values from left to right, so when both ends are wrong the
            // message is about "from".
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
            // The whole type text must match; nothing is converted along a link.
            if (from.type != to.type)
                Fail(toLine, "cannot link " + link.from.text + " (type " + from.type + ") to " + link.to.text +
                                 " (type " + to.type + "): the types differ");
            for (const DiagramLink& other : diagram_.links)
                if (other.to.block == link.to.block && other.to.variable == link.to.variable)
                    Fail(toLine, link.to.text + " already has a link (from " + other.from.text + ", line " +
                                     std::to_string(other.line) + "); an input takes at most one");
            diagram_.links.push_back(std::move(link));
        }
    }

    // Looks only at the receiving end of links, and gives a full answer only once ReadLinks has
    // finished.
    bool Linked(const VariableRef& ref) const {
        for (const DiagramLink& link : diagram_.links)
            if (link.to.block == ref.block && link.to.variable == ref.variable) return true;
        return false;
    }

    void ReadInputs(const toml::table& root) {
        const toml::node* node = root.get("inputs");
        if (node == nullptr) return;
        if (!node->is_table()) Fail(LineOf(*node), "inputs must be a table: [inputs] file = \"NAME.csv\"");
        const toml::table& table = *node->as_table();
        CheckKeys(table, {"file"}, "[inputs]");
        const std::string name = RequireString(table, "file", "[inputs]");
        try {
            // The file is opened by its resolved path, while messages use the name built below:
            // for runs/plant.toml and data/in.csv they say runs/data/in.csv.
            diagram_.inputs.file = ResolveInside(folder_, name);
        } catch (const HostError& e) {
            Fail(LineOf(*table.get("file")), "input series " + std::string(e.what()));
        }
        ReadSeries((diagram_.file.parent_path() / name).lexically_normal());
    }

    // `shown` is how messages name the file: as the diagram names it.
    void ReadSeries(const fs::path& shown) {
        std::ifstream in(diagram_.inputs.file, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        // An empty file passes this test, because inserting nothing sets the failure flag on
        // buffer and not on the file stream. The check after the loop reports it.
        if (!in) throw DiagramError(Location(shown, 1) + "cannot read the input series");
        const std::string text = buffer.str();
        // SplitCsv and ReadColumn go on as if a call to this never returns, so it has to throw.
        const auto fail = [&shown](int line, const std::string& what) {
            throw DiagramError(Location(shown, line) + what);
        };
        InputSeries& series = diagram_.inputs;
        bool header = true;
        for (const CsvRecord& record : SplitCsv(text, fail)) {
            const int line = record.line;
            const std::vector<std::string>& cells = record.cells;
            if (header) {
                header = false;
                // The first cell exists for every record, because ending a record always adds a
                // cell.
                if (cells[0] != "step") fail(line, "the first column of an input series must be \"step\"");
                // Columns are stored one by one, so ReadColumn can compare each with those to its
                // left and find a repeat.
                for (std::size_t c = 1; c < cells.size(); ++c)
                    series.columns.push_back(ReadColumn(cells[c], line, fail));
                continue;
            }
            // An exact count keeps cells[c + 1] below within range: two columns need three values,
            // the step included.
            if (cells.size() != series.columns.size() + 1)
                fail(line, "expected " + std::to_string(series.columns.size() + 1) + " values, found " +
                               std::to_string(cells.size()));
            InputRow row;
            std::string why;
            if (!ParseStep(cells[0], row.step))
                fail(line, "step \"" + std::string(cells[0]) + "\" must be a whole number from 1 to " +
                               std::to_string(diagram_.steps));
            // Comparing with the previous row is enough, as the rows before it already increase.
            // Gaps are allowed: steps 1, 5, 6 pass, while 5, 5 does not.
            if (!series.rows.empty() && row.step <= series.rows.back().step)
                fail(line, "step " + std::to_string(row.step) + " does not follow step " +
                               std::to_string(series.rows.back().step) + ": steps must increase");
            for (std::size_t c = 0; c < series.columns.size(); ++c) {
                // Cell 0 is the step, so column c takes its value from cell c + 1. The first
                // letter of the type suffices because ReadColumn admits no matrices.
                const auto value = ParseScalar(diagram_.Variable(series.columns[c]).type[0], cells[c + 1], why);
                if (!value) fail(line, series.columns[c].text + ": " + why);
                row.values.push_back(*value);
            }
            series.rows.push_back(std::move(row));
        }
        // Still true only when no record was found. A header without rows is accepted and leaves
        // the series with columns but no values.
        if (header) fail(1, "the input series is empty: it needs a header step,BLOCK.VARIABLE,...");
    }

    // The parse must use up the whole cell, so "3x" and "3.0" are refused, as are an empty cell, a
    // leading plus and a number too large for int64_t. On failure step may already have been
    // changed.
    bool ParseStep(std::string_view text, int64_t& step) const {
        const auto result = std::from_chars(text.data(), text.data() + text.size(), step);
        return result.ec == std::errc() && result.ptr == text.data() + text.size() && step >= 1 &&
               step <= diagram_.steps;
    }

    // Accepts a header cell only if it names a scalar input that has no other source, neither a
    // link nor an earlier column, so that each input has at most one value per step.
    template <class FailFn>
    VariableRef ReadColumn(std::string_view cell, int line, const FailFn& fail) {
        std::string why;
        const auto ref = Resolve(std::string(cell), why);
        if (!ref) fail(line, why);
        const VariableDescription& variable = diagram_.Variable(*ref);
        if (variable.IsMatrix()) fail(line, ref->text + " is a matrix; an input series feeds scalars");
        if (variable.direction != Direction::Input)
            fail(line, ref->text + " is not an input; an input series feeds inputs");
        if (Linked(*ref)) fail(line, ref->text + " already has a link; it cannot also take an input series");
        for (const VariableRef& other : diagram_.inputs.columns)
            if (other.block == ref->block && other.variable == ref->variable) fail(line, ref->text + " appears twice");
        return *ref;
    }

    void ReadRecord(const toml::table& root) {
        const toml::node* node = root.get("record");
        if (node == nullptr) return;
        if (!node->is_table())
            Fail(LineOf(*node), "record must be a table: [record] scalars = [...], matrices = [...]");
        const toml::table& table = *node->as_table();
        CheckKeys(table, {"scalars", "matrices"}, "[record]");
        ReadRecordList(table, "scalars", false, diagram_.scalars);
        ReadRecordList(table, "matrices", true, diagram_.matrices);
    }

    // Serves both lists, with `matrices` saying which kind is wanted. The variable's direction is
    // not tested, so inputs, outputs and states can all be recorded, in the order of the list.
    void ReadRecordList(const toml::table& table, const char* key, bool matrices, std::vector<VariableRef>& out) {
        const toml::node* node = table.get(key);
        if (node == nullptr) return;
        if (!node->is_array()) Fail(LineOf(*node), std::string(key) + " must be a list of \"BLOCK.VARIABLE\"");
        for (const toml::node& element : *node->as_array()) {
            const VariableRef ref = ResolveNode(element, key);
            if (diagram_.Variable(ref).IsMatrix() != matrices)
                Fail(LineOf(element), ref.text + (matrices ? " is not a matrix; record it among the scalars"
                                                           : " is a matrix; record it among the matrices"));
            // A recorded matrix becomes the file BLOCK.VARIABLE.csv; the block name is checked, and the
            // variable's name comes from a description file that nothing else keeps from naming a path.
            if (matrices && !IsPlainName(diagram_.Variable(ref).name))
                Fail(LineOf(element),
                     ref.text + " cannot be recorded: its name may hold only letters, digits, _ and -");
            for (const VariableRef& other : out)
                if (other.block == ref.block && other.variable == ref.variable)
                    Fail(LineOf(element), ref.text + " is recorded twice");
            out.push_back(ref);
        }
    }

    Diagram diagram_;
    fs::path pluginsDir_;
    // The real path of the diagram's folder, set in Read before ReadInputs needs it.
    fs::path folder_;
};

}  // namespace

// Tests the path twice, first as written and then with symbolic links followed, since either can
// lead out of the folder. It answers the resolved path. The folder itself must exist, or canonical
// throws a file system error in place of HostError.
fs::path ResolveInside(const fs::path& folder, const std::string& relative) {
    const fs::path given(relative);
    if (relative.empty()) throw HostError("path is empty");
    // Joining an absolute path to the base would discard the base, so such paths are refused
    // before the join.
    if (given.is_absolute() || given.has_root_name() || given.has_root_directory())
        throw HostError("\"" + relative + "\" is absolute; give a path inside the diagram's folder");
    const fs::path base = fs::canonical(folder);
    const auto inside = [&base](const fs::path& path) {
        // Compares whole path parts: from /work/run, the path /work/run2/a.csv becomes
        // ../run2/a.csv and is outside, while a file named ..a.csv is inside. The folder itself
        // gives "." and is left for the regular-file test.
        const fs::path rest = path.lexically_relative(base);
        return !rest.empty() && *rest.begin() != "..";
    };
    const fs::path lexical = (base / given).lexically_normal();
    if (!inside(lexical)) throw HostError("\"" + relative + "\" leaves the diagram's folder");
    std::error_code error;
    // canonical needs an existing path, so a missing file is reported here with the system's
    // message.
    fs::path real = fs::canonical(lexical, error);
    if (error) throw HostError("\"" + relative + "\": " + error.message());
    if (!inside(real))
        throw HostError("\"" + relative + "\" leads out of the diagram's folder through a symbolic link");
    if (!fs::is_regular_file(real)) throw HostError("\"" + relative + "\" is not a file");
    return real;
}

Diagram ReadDiagram(const fs::path& file, const fs::path& pluginsDir) {
    std::string why;
    if (!IsRegularFile(file, why))
        throw DiagramError(Location(file, 1) +
                           (why.empty() ? "no such diagram file" : "cannot read the diagram: " + why));
    return Reader(file, pluginsDir).Read();
}

}  // namespace host
