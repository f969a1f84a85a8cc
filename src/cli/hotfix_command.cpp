#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "hotfix/hotfix_package.h"
#include "hotfix/hotfix_selection.h"
#include "platform/services.h"

namespace brevane {

namespace {

// Inspects the files in order as the hotfix window adds them: the first refused one
// ends the run. The packages that would join the list are printed, one path a line.
int RunHotfixCheck(const std::vector<std::string>& files, CliContext& context) {
  HotfixSelection selection(context.state.config.hotfixes);
  const std::size_t before = selection.workingList().size();
  const bool complete = selection.addFiles(
      files, [&context](const std::string& path) { return InspectHotfixPackage(context.services, path); },
      context.services.messages);
  const std::vector<std::string>& list = selection.workingList();
  for (std::size_t i = before; i < list.size(); ++i) context.out << list[i] << '\n';
  return complete ? 0 : 1;
}

}  // namespace

void AddHotfixCommand(CLI::App& app, CliContext& context, int& exitCode) {
  CLI::App* hotfix = app.add_subcommand("hotfix", "Hotfix packages");
  hotfix->require_subcommand(1);
  CLI::App* check = hotfix->add_subcommand(
      "check", "Inspect hotfix packages in order as the hotfix list adds them; print those accepted");
  auto files = std::make_shared<std::vector<std::string>>();
  check->add_option("FILE", *files, "Hotfix packages (.tgz, .gz, .tar)")->required();
  check->callback([&context, &exitCode, files] { exitCode = RunHotfixCheck(*files, context); });
}

}  // namespace brevane
