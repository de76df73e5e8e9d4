#include "host/MessageSink.h"

#include <ostream>

#include "host/Cp1251.h"

namespace host {

MessageSink* MessageSink::active_ = nullptr;

MessageSink::MessageSink(std::ostream& out) : out_(out), previous_(active_) {
    active_ = this;
    Host::Instance().SetMessageSink(ShowOnActive);
}

MessageSink::~MessageSink() {
    active_ = previous_;
    Host::Instance().SetMessageSink(active_ != nullptr ? ShowOnActive : nullptr);
}

void MessageSink::Show(const MessageBoxRecord& message) {
    // A box on behalf of no block is still shown as coming from the block whose event raised it.
    const KivHandle shownFor = message.block != 0 ? message.block : message.eventBlock;
    const HostBlock* block = shownFor != 0 ? Host::Instance().FindBlock(shownFor) : nullptr;
    out_ << "message";
    if (block != nullptr) out_ << " from " << block->name;
    out_ << ": ";
    if (!message.caption.empty()) out_ << Cp1251ToUtf8(message.caption) << ": ";
    out_ << Cp1251ToUtf8(message.text) << "\n";
}

void MessageSink::ShowOnActive(const MessageBoxRecord& message) {
    if (active_ != nullptr) active_->Show(message);
}

}  // namespace host
