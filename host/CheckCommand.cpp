/*
 * Puts each plug-in through loading, block creation, one calculation event and cleanup, printing a
 * line or more at each stage. The call log and the memory ledger are shared by the whole process,
 * so the log is cleared per plug-in and memory is judged by a difference. A HostError ends only
 * that plug-in's check, and the status stays 1 once set.
 */
#include "host/CheckCommand.h"

#include <ostream>

#include "host/CallLog.h"
#include "host/Host.h"
#include "host/HostError.h"
#include "host/Ledger.h"

namespace host {

int RunCheck(const std::vector<std::filesystem::path>& plugins, std::ostream& out, std::ostream& err) {
    Host& host = Host::Instance();
    int status = 0;
    for (const std::filesystem::path& path : plugins) {
        try {
            CallLog::Instance().Clear();
            PluginLibrary& plugin = host.LoadPlugin(path);
            const std::size_t servicesAtLoad = CallLog::Instance().Calls().size();
            out << plugin.Name() << ": loaded " << plugin.Path().string() << "\n"
                << "  model " << (plugin.Description().model.empty() ? "(unnamed)" : plugin.Description().model)
                << ", variables " << plugin.Description().Signature() << " (" << plugin.Description().AreaSize()
                << " bytes)\n"
                << "  services called while loading: " << servicesAtLoad << "\n";
            // Taken after loading, so memory obtained while loading is not charged to the block: 5
            // here and 7 after cleanup means 2 still held.
            const std::size_t liveBefore = MemoryLedger::Instance().LiveCount();
            HostBlock& block = host.CreateBlock(plugin, plugin.Name() + "#check");
            // std::hex stays set on a stream; without std::dec the later counts would print in
            // hexadecimal.
            out << "  block created; flags 0x" << std::hex << block.record.flags << std::dec << "\n";
            host.SendEvent(block, BLOCK_EVENT_CALCULATE);
            out << "  one calculation step done\n";
            host.DestroyBlock(block.handle);
            const std::size_t leaked = MemoryLedger::Instance().LiveCount() - liveBefore;
            out << "  block cleaned up; host memory still held: " << leaked << "\n";
            if (leaked != 0) status = 1;
        } catch (const HostError& e) {
            err << "blockhost: " << e.what() << "\n";
            status = 1;
        }
    }
    return status;
}

}  // namespace host
