#pragma once

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace brevane {

// Lines for whoever looks into a problem: what a library reports about damaged
// input, a folder of an image that could not be read. No operator's message carries
// them, and they never go to standard output, which belongs to a command's result
// (one JSON document with --json). Silent until a program installs a sink:
// brevane-cli does with --debug, and writes them to standard error.
using DiagnosticsSink = std::function<void(std::string_view line)>;

// Passes one line (without its line feed) to the sink of the moment, or drops it.
// Any thread may report; the sink is called under a lock, one line at a time.
void Diagnose(std::string_view line);

// Makes `sink` the process's sink while this object lives, then restores the one
// before it. The lines are process-wide because the libraries' log hooks are.
class ScopedDiagnosticsSink {
 public:
  explicit ScopedDiagnosticsSink(DiagnosticsSink sink);
  ~ScopedDiagnosticsSink();
  ScopedDiagnosticsSink(const ScopedDiagnosticsSink&) = delete;
  ScopedDiagnosticsSink& operator=(const ScopedDiagnosticsSink&) = delete;

 private:
  DiagnosticsSink previous_;
};

// A stream whose lines go to Diagnose, for code that reports to a std::ostream (the
// boot loader installer). One thread writes to it at a time; a last line without
// its line feed is passed on when the stream goes.
class DiagnosticsStream final : public std::ostream {
 public:
  DiagnosticsStream();
  ~DiagnosticsStream() override;

 private:
  class LineBuffer final : public std::streambuf {
   public:
    ~LineBuffer() override;

   protected:
    int_type overflow(int_type c) override;

   private:
    std::string line_;
  };
  LineBuffer buffer_;
};

}  // namespace brevane
