// A block's model records and the queue of host commands. Records stay at one address until the
// block's model changes, so a plug-in may read one for the length of its call.
#include "host/ServicesModels.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "abi/HostServices.h"
#include "host/CallLog.h"

using host::RecordCall;

namespace host {

namespace {

// Holds process-wide tables in function-local statics and passes data both ways between host and
// plug-ins. The host fills the block and module tables through setters, and plug-ins get back
// pointers into the stored entries. Commands travel the other way: kivExecuteCommand queues a
// copy, and ActOnPendingCommands later drains the queue into the executed list, where an index
// merges repeats. Editor state is two separate things, the set of open models and a list of
// requests to open one.
struct BlockEntry {
    std::string modelFileName;
    BlockModelData record{};
};

struct ModuleEntry {
    std::string firstText;
    std::string secondText;
    // Its text pointers aim into the two strings above, so an entry must not be copied or moved
    // once filled. Holding it by unique_ptr keeps it in place.
    ModelModuleData record{};
};

std::map<KivHandle, std::unique_ptr<BlockEntry>>& Blocks() {
    static std::map<KivHandle, std::unique_ptr<BlockEntry>> blocks;
    return blocks;
}

std::map<int32_t, std::unique_ptr<ModuleEntry>>& Modules() {
    static std::map<int32_t, std::unique_ptr<ModuleEntry>> modules;
    return modules;
}

std::vector<HostCommand>& Pending() {
    static std::vector<HostCommand> commands;
    return commands;
}

std::vector<HostCommand>& Executed() {
    static std::vector<HostCommand> commands;
    return commands;
}

// Where each distinct command lies in Executed().
using CommandKey = std::tuple<int32_t, int32_t, std::string>;
// Holds positions, not pointers, because Executed() may move its elements when it grows.
std::map<CommandKey, std::size_t>& ExecutedIndex() {
    static std::map<CommandKey, std::size_t> index;
    return index;
}

std::set<int32_t>& OpenEditors() {
    static std::set<int32_t> models;
    return models;
}

std::vector<KivHandle>& EditorRequests() {
    static std::vector<KivHandle> blocks;
    return blocks;
}

}  // namespace

void SetBlockModel(KivHandle block, const BlockModel& model) {
    auto entry = std::make_unique<BlockEntry>();
    entry->modelFileName = model.modelFileName;
    entry->record.modelId = model.modelId;
    // Taken from the entry's own string, since the caller's model may be gone before a plug-in
    // reads the record.
    entry->record.modelFileName = entry->modelFileName.c_str();
    entry->record.moduleId = model.moduleId;
    // Replacing an entry destroys the old one, so a record pointer handed out earlier for this
    // block dangles from here on.
    Blocks()[block] = std::move(entry);
}

void SetModelModule(int32_t moduleId, const std::string& firstText, const std::string& secondText) {
    auto entry = std::make_unique<ModuleEntry>();
    entry->firstText = firstText;
    entry->secondText = secondText;
    entry->record.firstText = entry->firstText.c_str();
    entry->record.secondText = entry->secondText.c_str();
    Modules()[moduleId] = std::move(entry);
}

// Ends the life of every record handed out by the two getters below.
void ForgetBlockModels() {
    Blocks().clear();
    Modules().clear();
}

std::vector<HostCommand> TakePendingCommands() {
    return std::exchange(Pending(), {});
}

void ActOnPendingCommands() {
    // Runs after every outermost event: nothing to do must cost next to nothing.
    if (Pending().empty()) return;
    // The queue is emptied before the first command is handled, and the taken vector lives until
    // the loop ends, so its strings can be moved out.
    for (HostCommand& command : TakePendingCommands()) {
        // The size before the push is the position a new command will get. From an empty list,
        // requests A, B, A give A position 0 and B position 1; the third finds position 0 and adds
        // nothing.
        const auto [found, added] =
            ExecutedIndex().try_emplace(CommandKey{command.command, command.flag, command.name}, Executed().size());
        if (added) {
            Executed().push_back(std::move(command));
            continue;
        }
        // The text is not part of the key, so a repeat overwrites it. The count began at 1 with
        // the first request, so the second makes it 2.
        HostCommand& executed = Executed()[found->second];
        executed.text = std::move(command.text);
        ++executed.times;
    }
}

const std::vector<HostCommand>& ExecutedCommands() {
    return Executed();
}

// Both go together: an index left behind would send the next repeat to a position the emptied list
// no longer has.
void ForgetExecutedCommands() {
    Executed().clear();
    ExecutedIndex().clear();
}

void SetEditorOpen(int32_t modelId, bool open) {
    if (open)
        OpenEditors().insert(modelId);
    else
        OpenEditors().erase(modelId);
}

const std::vector<KivHandle>& OpenedEditors() {
    return EditorRequests();
}

void ForgetEditors() {
    OpenEditors().clear();
    EditorRequests().clear();
}

}  // namespace host

extern "C" const BlockModelData* kivcompGetBlockModelData(KivHandle block) {
    RecordCall("kivcompGetBlockModelData", block);
    const auto found = host::Blocks().find(block);
    return found != host::Blocks().end() ? &found->second->record : nullptr;
}

extern "C" const ModelModuleData* kivcompGetModelModuleData(int32_t moduleId) {
    RecordCall("kivcompGetModelModuleData", moduleId);
    const auto found = host::Modules().find(moduleId);
    return found != host::Modules().end() ? &found->second->record : nullptr;
}

// A null text or name is stored as an empty string, so a null name and an empty one count as the
// same command.
extern "C" int32_t kivExecuteCommand(int32_t command, int32_t flag, const char* text, const char* name) {
    RecordCall("kivExecuteCommand", command, flag, text, name);
    // Copied now: the caller releases its texts as soon as this returns.
    host::Pending().push_back({command, flag, text != nullptr ? text : "", name != nullptr ? name : ""});
    return 1;
}

extern "C" int32_t kivcompIsEditorOpen(int32_t modelId) {
    RecordCall("kivcompIsEditorOpen", modelId);
    return host::OpenEditors().count(modelId) != 0 ? 1 : 0;
}

// Only notes the request, repeats included. kivcompIsEditorOpen keeps its answer until the host
// calls SetEditorOpen.
extern "C" int32_t kivcompOpenBlockModelEditor(KivHandle block) {
    RecordCall("kivcompOpenBlockModelEditor", block);
    host::EditorRequests().push_back(block);
    return 1;
}
