#pragma once
// The service process in the foreground (as systemd runs it): creates the modules, runs the
// start-up on a control thread that then waits for signals (SIGTERM/SIGINT stop, SIGUSR1 pauses,
// SIGUSR2 continues), and runs the main loop: one tick a second of tmServer and tmService, one
// after the other, never overlapping. Returns the process's exit code: 0 after a stop, 1 when
// the start failed ("Erro ao iniciar serviço: ..." on stderr and in the log).
#include <functional>

// `aoIniciar` runs on the control thread once the start-up succeeded.
int ExecutaServico(const std::function<void()>& aoIniciar = {});
