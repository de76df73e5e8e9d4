// Where the message boxes of plug-ins are shown while a command runs: one UTF-8 line each on a
// stream, naming the block that showed it; so are the hints blocks set and the icons they draw.
// Control bytes of their texts (line breaks too) are shown as \xNN.
#pragma once

#include <iosfwd>

#include "host/Host.h"

namespace blockhost {

// Shows the host's message boxes on `out` for as long as it lives; the one it replaced is shown
// to again afterwards.
class MessageSink {
public:
    explicit MessageSink(std::ostream& out);
    MessageSink(const MessageSink&) = delete;
    MessageSink& operator=(const MessageSink&) = delete;
    ~MessageSink();

    void Show(const host::MessageBoxRecord& message);
    void Show(const host::HintRecord& hint);
    void Show(const host::IconRecord& icon);

private:
    // The host takes plain functions; they reach the sink in charge through this.
    template <class Record>
    static void ShowOnActive(const Record& record);
    static MessageSink* active_;

    std::ostream& out_;
    MessageSink* previous_;
};

}  // namespace blockhost
