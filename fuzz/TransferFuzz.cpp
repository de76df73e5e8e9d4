// The records another block sends along function links, with sizes, counts, kinds and pointers
// that need not tell the truth, delivered through the host's block-function call to a live block of
// every calculator deliverable (loaded as plug-ins): evaluator7 and tabulator9, tabulator10,
// tabulator6 and tabulator3. Their function links form a chain, evaluator7 to tabulator9 to
// tabulator10 to tabulator6 to tabulator3, and a host-side block feeds an input of each, so that the
// handlers get past their first checks and what one passes on reaches the next. Only the bytes a
// record's size word covers exist, so a reader that takes a field its peer did not send is caught.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "abi/CrossBlockFunctions.h"
#include "abi/HostServices.h"
#include "abi/TransferRecords.h"
#include "fuzz/FuzzSupport.h"
#include "host/PathRoots.h"
#include "host/ServicesCalc.h"
#include "host/ServicesModels.h"
#include "host/ServicesTools.h"

namespace {

namespace fs = std::filesystem;

const fs::path PluginDir = KIV_PLUGIN_DIR;

// What the sender's callbacks were given; their pointers are all the fuzzer hands out.
struct Sender {
    int reports = 0;
    int queued = 0;
};

void Report(void* context, int32_t, int32_t, int32_t, KivHandle) {
    if (context != nullptr) ++static_cast<Sender*>(context)->reports;
}
void QueueParameterCall(void* queue, KivHandle, int32_t) {
    if (queue != nullptr) ++static_cast<Sender*>(queue)->queued;
}
void QueueFunctionCall(void* collector, KivHandle, const AcceptFunctionRecord*) {
    if (collector != nullptr) ++static_cast<Sender*>(collector)->queued;
}

// The tabulators down the chain from evaluator7: each one's plug-in, default model file and the
// input the feed drives.
struct TabulatorKind {
    const char* plugin;
    const char* modelFile;
    const char* fedInput;
};
constexpr TabulatorKind Tabulators[] = {
    {"tabulator9", "QevZ91RhoTableCalc9.mdl", "a"},
    {"tabulator10", "QevZ91RhoTableCalc10.mdl", "a"},
    {"tabulator6", "QevZ91RhoTableCalc6.mdl", "a"},
    {"tabulator3", "QevZ91RhoTableCalc3.mdl", "xmax"},
};
constexpr std::size_t TabulatorCount = std::size(Tabulators);

struct Scene {
    host::HostBlock* calc = nullptr;
    host::HostBlock* tab = nullptr;  // tabulator9, the first down the chain
    host::HostBlock* tabs[TabulatorCount] = {};
    host::HostBlock* feed = nullptr;
    std::vector<int32_t> nameIds;
    int32_t functionIds[CrossBlockFunctionCount] = {};
    Sender sender;
    alignas(16) unsigned char value[16] = {};  // a double, or what a lying kind claims it is
    Z91_Propagation propagation{};
};

// A plug-in stays loaded for the whole process: looked up once, its block description is not read
// again for every input (reading the five of them took most of an input's time).
host::PluginLibrary& Plugin(const std::string& plugin) {
    static std::map<std::string, host::PluginLibrary*> loaded;
    host::PluginLibrary*& library = loaded[plugin];
    if (library == nullptr) library = &host::Host::Instance().LoadPlugin(PluginDir / (plugin + ".so"));
    return *library;
}

host::HostBlock& Deliverable(const std::string& plugin, const std::string& modelFile, const std::string& name) {
    host::Host& host = host::Host::Instance();
    host::HostBlock& block = host.CreateBlock(Plugin(plugin), name);
    const fs::path file = fuzzsupport::Folder() / (name + ".mdl");
    fs::copy_file(PluginDir / modelFile, file, fs::copy_options::overwrite_existing);
    host::SetBlockModel(block.handle, {block.handle, file.string(), block.handle});
    host::SetModelModule(block.handle, "module " + name, "");
    return block;
}

void Link(host::HostBlock& from, const char* out, host::HostBlock& to, const char* in) {
    host::Host::Instance().AddLink(from.handle, *from.description.Find(out), to.handle, *to.description.Find(in));
}

void Build(Scene& scene) {
    host::Host& host = host::Host::Instance();
    host::SetPathRoots({PluginDir.string(), "", KIV_SOURCE_DIR "/tool/include", ""});
    scene.calc = &Deliverable("evaluator7", "Z91_FCalc7.mdl", "calc");
    for (std::size_t i = 0; i < TabulatorCount; ++i)
        scene.tabs[i] = &Deliverable(Tabulators[i].plugin, Tabulators[i].modelFile, "tab" + std::to_string(i));
    scene.tab = scene.tabs[0];
    host::BlockDescription description;
    description.model = "Feed";
    description.variables = {{"Source", "D", host::Direction::Output}, {"Table", "MD", host::Direction::Output}};
    scene.feed = &host.CreateBareBlock(description, "feed");
    Link(*scene.feed, "Source", *scene.calc, "y");
    host::HostBlock* sender = scene.calc;
    for (std::size_t i = 0; i < TabulatorCount; ++i) {
        Link(*scene.feed, "Source", *scene.tabs[i], Tabulators[i].fedInput);
        Link(*sender, "FuncOut", *scene.tabs[i], "FuncIn");
        sender = scene.tabs[i];
    }
    host.ScanAllLinks();
    const int32_t names = host.RegisterUserNameSet("QEV.Z91.FuncParamNames");
    for (const char* name : {"y", "a", "b", "c", "k", "xmax", "x"})
        scene.nameIds.push_back(host.RegisterUserName(names, name));
    for (int i = 0; i < CrossBlockFunctionCount; ++i)
        scene.functionIds[i] = host.RegisterFunction(CrossBlockFunctionNames[i]);
}

void TearDown() {
    host::Host::Instance().Reset();
    host::CallLog::Instance().SetEnabled(false);
}

// The record as a peer lays it out: its size word says what the peer likes, and only the bytes
// that word covers exist (at least the word itself, at most the whole record).
template <class Record>
std::vector<unsigned char> Lay(FuzzedDataProvider& in, Record record) {
    const auto full = static_cast<int32_t>(sizeof(Record));
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            record.size = full;
            break;
        case 1:
            record.size = in.ConsumeIntegralInRange<int32_t>(-4, full + 8);
            break;
        default:
            record.size = in.ConsumeIntegral<int32_t>();
            break;
    }
    const auto bytes = static_cast<std::size_t>(std::clamp<int32_t>(record.size, sizeof(int32_t), full));
    std::vector<unsigned char> laid(bytes);
    std::memcpy(laid.data(), &record, bytes);
    return laid;
}

// The calculator a record or an event goes to. An odd byte picks evaluator7, as it did when
// tabulator9 was the only other receiver, and an even one a tabulator.
host::HostBlock& AnyCalculator(FuzzedDataProvider& in, const Scene& scene) {
    const auto pick = in.ConsumeIntegral<uint8_t>();
    return (pick & 1) != 0 ? *scene.calc : *scene.tabs[(pick >> 1) % TabulatorCount];
}

KivHandle AnyBlock(FuzzedDataProvider& in, const Scene& scene) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0:
            return scene.calc->handle;
        case 1:
            return scene.tab->handle;
        case 2:
            return scene.feed->handle;
        case 3:
            return 0;
        default:
            return in.ConsumeIntegral<KivHandle>();
    }
}

int32_t AnyNameId(FuzzedDataProvider& in, const Scene& scene) {
    const auto pick = in.ConsumeIntegralInRange<std::size_t>(0, scene.nameIds.size());
    return pick < scene.nameIds.size() ? scene.nameIds[pick] : in.ConsumeIntegral<int32_t>();
}

// A count, and as many entries as it claims where it claims few enough to exist.
int32_t AnyCount(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            return in.ConsumeIntegralInRange<int32_t>(-2, 6);
        case 1:
            return INT32_MIN;
        default:
            return -in.ConsumeIntegralInRange<int32_t>(0, INT32_MAX);
    }
}

void* AnyValue(FuzzedDataProvider& in, Scene& scene) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            return nullptr;
        // A sender's own variables, in the host-side block: a receiver's area moves before its
        // event, so an address into a calculator's area would be stale by the time it is read.
        case 1: {  // a real matrix slot, holding what the first tabulator's table holds
            void* slot = scene.feed->VariableAddress("Table");
            host::Host::Instance().CopyMatrix(slot, scene.tab->VariableAddress("Table"));
            return slot;
        }
        case 2:
            return scene.feed->VariableAddress("Source");
        default: {
            const std::vector<unsigned char> bytes = in.ConsumeBytes<unsigned char>(sizeof scene.value);
            std::fill(std::begin(scene.value), std::end(scene.value), 0);
            std::copy(bytes.begin(), bytes.end(), scene.value);
            return scene.value;
        }
    }
}

void Deliver(FuzzedDataProvider& in, Scene& scene) {
    const KivHandle receiver = AnyCalculator(in, scene).handle;
    const int which = in.ConsumeIntegralInRange(0, CrossBlockFunctionCount - 1);
    const int32_t id = scene.functionIds[which];
    Sender* sender = in.ConsumeBool() ? &scene.sender : nullptr;
    switch (which) {
        case 1: {  // AcceptFunction
            const int32_t count = AnyCount(in);
            std::vector<std::string> texts;
            std::vector<bool> given;
            for (int32_t i = 0; i < count; ++i) {
                texts.push_back(in.ConsumeRandomLengthString(512));
                given.push_back(in.ConsumeBool());
            }
            std::vector<char*> pointers;
            for (std::size_t i = 0; i < texts.size(); ++i) pointers.push_back(given[i] ? texts[i].data() : nullptr);
            scene.propagation = {in.ConsumeBool() ? QueueFunctionCall : nullptr, sender, in.ConsumeIntegral<int32_t>()};
            AcceptFunctionRecord record{};
            record.mode = in.ConsumeIntegralInRange<int32_t>(-1, 3);
            record.texts = count > 0 || in.ConsumeBool() ? pointers.data() : nullptr;
            record.count = count;
            record.sourceElement = in.ConsumeIntegralInRange<int32_t>(-2, 3);
            record.targetElement = in.ConsumeIntegralInRange<int32_t>(-2, 3);
            record.connectionTag = in.ConsumeIntegral<int32_t>();
            record.propagation = in.ConsumeBool() ? &scene.propagation : nullptr;
            std::vector<unsigned char> laid = Lay(in, record);
            kivCallBlockFunction(receiver, id, laid.data());
            break;
        }
        case 2: {  // AcceptParameter
            AcceptParameterRecord record{};
            record.nameId = AnyNameId(in, scene);
            record.subId = in.ConsumeIntegralInRange<int32_t>(-1, 2);
            record.value = AnyValue(in, scene);
            record.kind = in.ConsumeIntegralInRange<int32_t>(-1, 3);
            record.receiverTag = in.ConsumeIntegral<int32_t>();
            record.requesterBlock = AnyBlock(in, scene);
            record.queryBlock = AnyBlock(in, scene);
            record.queryContext = sender;
            record.report = in.ConsumeBool() ? Report : nullptr;
            record.queue = in.ConsumeBool() ? QueueParameterCall : nullptr;
            record.queueContext = sender;
            record.transferId = in.ConsumeIntegral<int32_t>();
            std::vector<unsigned char> laid = Lay(in, record);
            kivCallBlockFunction(receiver, id, laid.data());
            break;
        }
        case 3: {  // IsParameterTransferredWithFunc
            const int32_t count = AnyCount(in);
            const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
            std::vector<int32_t> nameIds(n), subIds(n), results(n);
            for (std::size_t i = 0; i < n; ++i) {
                nameIds[i] = AnyNameId(in, scene);
                subIds[i] = in.ConsumeIntegralInRange<int32_t>(-1, 2);
                results[i] = in.ConsumeIntegralInRange<int32_t>(-1, 3);
            }
            // An empty vector's data() may be null: a count of none then comes with no arrays too.
            IsParameterTransferredWithFuncRecord record{};
            record.functionId = in.ConsumeBool() ? id : in.ConsumeIntegral<int32_t>();
            record.count = count;
            record.nameIds = in.ConsumeBool() ? nameIds.data() : nullptr;
            record.subIds = in.ConsumeBool() ? subIds.data() : nullptr;
            record.results = in.ConsumeBool() ? results.data() : nullptr;
            record.requesterBlock = AnyBlock(in, scene);
            std::vector<unsigned char> laid = Lay(in, record);
            kivCallBlockFunction(receiver, id, laid.data());
            break;
        }
        case 4: {  // CheckParamTransfer
            CheckParamTransferRecord record{};
            record.phase = in.ConsumeIntegralInRange<int32_t>(-1, 2);
            record.block = AnyBlock(in, scene);
            record.context = sender;
            record.report = in.ConsumeBool() ? Report : nullptr;
            std::vector<unsigned char> laid = Lay(in, record);
            kivCallBlockFunction(receiver, id, laid.data());
            break;
        }
        default:  // IsFuncSource carries nothing
            kivCallBlockFunction(receiver, id, in.ConsumeBool() ? scene.value : nullptr);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::HostRound round;
    fuzzsupport::AlsoWithAFailedAllocation(data, size, [&](bool) {
        FuzzedDataProvider in(data, size);
        Scene scene;
        Build(scene);
        for (int n = 0; n < 12 && in.remaining_bytes() > 0; ++n) {
            if (in.ConsumeIntegralInRange(0, 5) == 0) {
                host::Host::Instance().SendEvent(AnyCalculator(in, scene), BLOCK_EVENT_CALCULATE);
            } else {
                Deliver(in, scene);
            }
        }
        TearDown();
    });
    return 0;
}
