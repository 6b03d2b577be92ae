// Opens the machine a --port or --send text names, with the backends the
// command layer may not see (the TCP stream, libcurl, the ports, the
// virtual C64). The password of an Ultimate comes from the environment or
// the per-user config file only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/remote_target.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/stream.h"

namespace tavro::frame {

// How an Ultimate is spoken to (libcurl, in the editor and tavro-send);
// none in tavro-asm, which hands an Ultimate's program to tavro-send.
using HttpMaker = std::function<std::unique_ptr<platform::Http>()>;

// VICE or an Ultimate board (`name` a network target); `open_tcp` reaches
// VICE (platform's open_tcp_stream, or open_tcp_address in a static program).
link::OpenedRemote open_network_remote(const link::TargetName& name, platform::Clock& clock,
                                       const platform::StreamOpener& open_tcp,
                                       const HttpMaker& make_http);

// Any target, for tavro-asm --send: a cable target comes with its own
// port (or virtual C64) and the machine descriptions read from the usual
// places.
link::OpenedRemote open_send_remote(const std::string& text, const platform::Files& files,
                                    const std::vector<std::string>& data_dirs,
                                    platform::Clock& clock, const platform::StreamOpener& open_tcp,
                                    const HttpMaker& make_http);

}  // namespace tavro::frame
