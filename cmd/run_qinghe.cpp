/*
 * Turns a parsed command line into one run of the app and an exit status. Both modes build a host
 * from the same setup, start the app on it through the given starter, and then let a window or a
 * flow runner drive it by way of the app's probe. Teardown goes the other way: the app must be
 * gone before its host.
 */
#include "cmd/run_qinghe.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

#include "cmd/app_hookup.h"
#include "cmd/cli_options.h"
#include "cmd/resource_root.h"
#include "engine/backends/sdl/sdl_window.h"
#include "engine/host/desktop_host.h"
#include "engine/host/host.h"
#include "engine/runner/flow.h"
#include "engine/runner/flow_runner.h"
#include "engine/runner/headless_host.h"
#include "qinghe/settings.h"

namespace qinghe::cmd {

namespace {

// Filled by position, and all four fields have the same type, so a swapped pair would still
// compile.
AppSettings appSettings(const CliOptions& o) {
  return AppSettings{o.backend, o.geocoder, o.youtube, o.thumbnails};
}

engine::DesktopHostSetup hostSetup(const CliOptions& o) {
  engine::DesktopHostSetup setup;
  setup.device = deviceFromOptions(o, settings::kVersion);
  setup.resourceRoot = resourceRoot(resourcePlaces(o.resources));
  if (o.tempDir)
    setup.temp = std::make_unique<engine::TempDirectory>(*o.tempDir, engine::TempScope::PerUser);
  setup.location = o.location;
  return setup;
}

int runWindow(const CliOptions& o, const AppStarter& start) {
  engine::WindowHost windowHost(hostSetup(o));
  engine::Host& host = windowHost.host();
  std::unique_ptr<RunningApp> app = start(host, appSettings(o));
  int status = 0;
  {
    // The inner block ends the window before app.reset(), because the window was given the address
    // of the app's probe.
    engine::SdlWindow window(host, windowHost.text(), &app->probe(),
                             engine::SdlWindowOptions{o.scale, "青禾坊"});
    status = window.run();
  }
  app.reset();
  return status;
}

int runHeadless(const CliOptions& o, const AppStarter& start) {
  // Loaded before any host exists, so a bad flow file returns 2 without starting the app.
  const engine::FlowParseResult flow = engine::loadFlow(o.flow);
  if (!flow.ok()) {
    std::cerr << "qinghe: " << o.flow << ": " << flow.error << "\n";
    return 2;
  }
  engine::HeadlessHost headless(hostSetup(o));
  std::unique_ptr<RunningApp> app = start(headless.host(), appSettings(o));
  engine::FlowRunnerOptions options;
  options.outDir = o.out;
  options.scale = o.scale;
  engine::FlowRunner runner(headless.host(), headless.text(), headless.clock(), &app->probe(),
                            &headless.location(), &headless.network(), options);
  const auto failure = runner.run(flow.steps);
  // The runner still has the probe's address, so it must not run again after this.
  app.reset();
  if (failure) {
    std::cerr << "step " << failure->step << ": " << failure->message << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int runQinghe(const std::vector<std::string>& args, const AppStarter& start) {
  const CliParseResult cli = parseCommandLine(args);
  // Checked first, so a bad command line gives 2 even when it also asks for --help.
  if (!cli.ok()) {
    std::cerr << "qinghe: " << cli.error << "\nTry 'qinghe --help'.\n";
    return 2;
  }
  if (cli.options.help) {
    std::cout << usageText();
    return 0;
  }
  if (cli.options.version) {
    std::cout << "qinghe " << settings::kVersion
              << "\nresources: " << resourceRoot(resourcePlaces(cli.options.resources)) << "\n";
    return 0;
  }
  try {
    if (cli.options.mode == RunMode::Headless) return runHeadless(cli.options, start);
    return runWindow(cli.options, start);
  } catch (const std::exception& e) {
    // Exceptions from setting up or running either mode end here as status 2, apart from the 1 of
    // a failed step.
    std::cerr << "qinghe: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace qinghe::cmd
