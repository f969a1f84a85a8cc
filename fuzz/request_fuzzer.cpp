// Feeds arbitrary bytes to the writer's side of its line protocol: the window's
// request and its later commands. Nothing may crash, and whatever decodes must come
// back the same through its encoding, or the writer would act on a request other
// than the one the window sent.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/writer_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace protocol = brevane::protocol;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::string error;

  protocol::WriteRequest request;
  if (protocol::DecodeRequest(line, request, error)) {
    const std::string encoded = protocol::EncodeRequest(request);
    protocol::WriteRequest back;
    if (encoded.find('\n') != std::string::npos) std::abort();
    if (!protocol::DecodeRequest(encoded, back, error) || !(back == request)) std::abort();
  }

  protocol::WindowCommand command;
  if (protocol::DecodeCommand(line, command, error)) {
    protocol::WindowCommand back;
    if (!protocol::DecodeCommand(protocol::EncodeCommand(command), back, error) || !(back == command)) std::abort();
  }
  return 0;
}
