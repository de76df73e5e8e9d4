// Where the message boxes of plug-ins are shown while a command runs: one UTF-8 line each on a
// stream, naming the block that showed it, with control bytes (line breaks too) shown as \xNN.
#pragma once

#include <iosfwd>

#include "host/Host.h"

namespace host {

// Shows the host's message boxes on `out` for as long as it lives; the one it replaced is shown
// to again afterwards.
class MessageSink {
public:
    explicit MessageSink(std::ostream& out);
    MessageSink(const MessageSink&) = delete;
    MessageSink& operator=(const MessageSink&) = delete;
    ~MessageSink();

    void Show(const MessageBoxRecord& message);

private:
    // The host takes a plain function; it reaches the sink in charge through this.
    static void ShowOnActive(const MessageBoxRecord& message);
    static MessageSink* active_;

    std::ostream& out_;
    MessageSink* previous_;
};

}  // namespace host
