#include "blockhost/MessageSink.h"

#include <ostream>

#include "blockhost/Cp1251.h"
#include "host/ShownText.h"

namespace blockhost {

using host::EscapedText;
using host::HintRecord;
using host::Host;
using host::HostBlock;
using host::IconRecord;
using host::MessageBoxRecord;

MessageSink* MessageSink::active_ = nullptr;

namespace {

// "from NAME" for the block, nothing when there is none.
void NameBlock(std::ostream& out, KivHandle handle) {
    const HostBlock* block = handle != 0 ? Host::Instance().FindBlock(handle) : nullptr;
    if (block != nullptr) out << " from " << block->name;
}

}  // namespace

template <class Record>
void MessageSink::ShowOnActive(const Record& record) {
    if (active_ != nullptr) active_->Show(record);
}

MessageSink::MessageSink(std::ostream& out) : out_(out), previous_(active_) {
    active_ = this;
    Host& host = Host::Instance();
    host.SetMessageSink(ShowOnActive<MessageBoxRecord>);
    host.SetHintSink(ShowOnActive<HintRecord>);
    host.SetIconSink(ShowOnActive<IconRecord>);
}

MessageSink::~MessageSink() {
    active_ = previous_;
    Host& host = Host::Instance();
    host.SetMessageSink(active_ != nullptr ? ShowOnActive<MessageBoxRecord> : nullptr);
    host.SetHintSink(active_ != nullptr ? ShowOnActive<HintRecord> : nullptr);
    host.SetIconSink(active_ != nullptr ? ShowOnActive<IconRecord> : nullptr);
}

void MessageSink::Show(const MessageBoxRecord& message) {
    // A box on behalf of no block is still shown as coming from the block whose event raised it.
    out_ << "message";
    NameBlock(out_, message.block != 0 ? message.block : message.eventBlock);
    out_ << ": ";
    // The texts come from plug-ins and language files: a control byte must not reach a terminal,
    // where it could clear the screen or rename the window, and a line break would split the line.
    if (!message.caption.empty()) out_ << EscapedText(Cp1251ToUtf8(message.caption)) << ": ";
    out_ << EscapedText(Cp1251ToUtf8(message.text)) << "\n";
}

void MessageSink::Show(const HintRecord& hint) {
    out_ << "hint";
    NameBlock(out_, hint.block);
    out_ << ": " << EscapedText(Cp1251ToUtf8(hint.text)) << "\n";
}

void MessageSink::Show(const IconRecord& icon) {
    out_ << "icon";
    NameBlock(out_, icon.block);
    out_ << ": standard icon " << icon.icon << " at (" << icon.x << ", " << icon.y << ")\n";
}

}  // namespace blockhost
