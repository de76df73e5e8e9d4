#include "host/MessageSink.h"

#include <ostream>

#include "host/Cp1251.h"
#include "host/DiagramError.h"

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
    // The texts come from plug-ins and language files: a control byte must not reach a terminal,
    // where it could clear the screen or rename the window, and a line break would split the line.
    if (!message.caption.empty()) out_ << EscapedText(Cp1251ToUtf8(message.caption)) << ": ";
    out_ << EscapedText(Cp1251ToUtf8(message.text)) << "\n";
}

void MessageSink::ShowOnActive(const MessageBoxRecord& message) {
    if (active_ != nullptr) active_->Show(message);
}

}  // namespace host
