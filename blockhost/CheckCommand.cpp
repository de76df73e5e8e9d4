#include "blockhost/CheckCommand.h"

#include <ostream>

#include "blockhost/CommandErrors.h"
#include "blockhost/MessageSink.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/Ledger.h"
#include "host/ShownText.h"

namespace blockhost {

using host::CallLog;
using host::EscapedText;
using host::Host;
using host::HostBlock;
using host::MemoryLedger;
using host::PluginLibrary;

int RunCheck(const std::vector<std::filesystem::path>& plugins, std::ostream& out, std::ostream& err) {
    Host& host = Host::Instance();
    const MessageSink messages(err);
    int status = RunSucceeded;
    for (const std::filesystem::path& path : plugins) {
        // One plug-in's failure is reported and the others are still checked.
        const int checked = ReportErrors(err, [&] {
            CallLog::Instance().Clear();
            PluginLibrary& plugin = host.LoadPlugin(path);
            const std::size_t servicesAtLoad = CallLog::Instance().Calls().size();
            // The name is the library's file name, shown as every path is.
            out << EscapedText(plugin.Name()) << ": loaded " << EscapedText(plugin.Path().string()) << "\n"
                << "  model "
                << (plugin.Description().model.empty() ? "(unnamed)" : EscapedText(plugin.Description().model))
                << ", variables " << plugin.Description().Signature() << " (" << plugin.Description().AreaSize()
                << " bytes)\n"
                << "  services called while loading: " << servicesAtLoad << "\n";
            const std::size_t liveBefore = MemoryLedger::Instance().LiveCount();
            HostBlock& block = host.CreateBlock(plugin, plugin.Name() + "#check");
            out << "  block created; flags 0x" << std::hex << block.record.flags << std::dec << "\n";
            host.SendEvent(block, BLOCK_EVENT_CALCULATE);
            out << "  one calculation step done\n";
            host.DestroyBlock(block.handle);
            // A block may release memory its plug-in took while loading: that is no leak, and the
            // count must not wrap around to a huge number.
            const std::size_t liveAfter = MemoryLedger::Instance().LiveCount();
            const std::size_t leaked = liveAfter > liveBefore ? liveAfter - liveBefore : 0;
            out << "  block cleaned up; host memory still held: " << leaked << "\n";
            return leaked != 0 ? RunFailed : RunSucceeded;
        });
        if (checked != RunSucceeded) status = RunFailed;
    }
    return status;
}

}  // namespace blockhost
