// What the host keeps about a block's model: the model file the block uses, the module texts that
// rebuild it, and the commands plug-ins asked the host to carry out later.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "abi/BlockAbi.h"

namespace host {

struct BlockModel {
    int32_t modelId = 0;
    std::string modelFileName;  // as given: path macros allowed
    int32_t moduleId = 0;
};

// Gives the block its model record, replacing any earlier one.
void SetBlockModel(KivHandle block, const BlockModel& model);
void SetModelModule(int32_t moduleId, const std::string& firstText, const std::string& secondText);
// Every block's record and every module, for a fresh start.
void ForgetBlockModels();

struct HostCommand {
    int32_t command = 0;
    int32_t flag = 0;
    std::string text;
    std::string name;
    // How often it was carried out; always 1 while it waits in the queue.
    std::uint64_t times = 1;
};

// The commands asked for so far, oldest first; the queue is empty afterwards.
std::vector<HostCommand> TakePendingCommands();
// Carries out the queued commands, oldest first. Headless, carrying out a command (a rebuild of a
// block's model from its file) only records it as executed; nothing ever reaches a shell.
void ActOnPendingCommands();
// One entry per distinct command, flag and name, in the order first carried out, with the text of
// its latest request and how often it was carried out: a block that asks for the same rebuild on
// every step of a long run costs one entry, not one per step.
const std::vector<HostCommand>& ExecutedCommands();
void ForgetExecutedCommands();

// Whether the model editor of a model is open (closed until set).
void SetEditorOpen(int32_t modelId, bool open);
// The blocks whose model editor plug-ins asked to open, oldest first.
const std::vector<KivHandle>& OpenedEditors();
// Closes every editor and forgets the requests.
void ForgetEditors();

}  // namespace host
