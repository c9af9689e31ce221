#!/usr/bin/env python3
"""The console face in a real terminal, and what only the Linux side can set up.

The launcher runs under Wine inside a tmux session, so its standard input is
an interactive console: the answers are typed with send-keys and the screen
is read with capture-pane. Each scenario lays out a fake PC of plain files
under a temporary folder, with the real zelk-launcher.exe and launcher.bat
copied into it, and starts them through a batch file that points LOCALAPPDATA
and APPDATA into that PC (Wine sets both from its own profile, so they cannot
come from the Linux environment).

    console_terminal_test.py --wine-run build/wine-run --products build/stand-ins/test-launcher pick-second

--products names the test build of the launcher, which the scenarios stop as
the install begins, except those that download: they install from the
release site stand-in whose state folder --release-site names, and exit
with code 77 (skipped) where it cannot run; under CI (CI=true) such a skip
fails instead.
"""
import argparse
import itertools
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

PICK_QUESTION = "Type the number of the runner you play with, or 0 to paste another: "
RUNNER_QUESTION = "Runner program (larp.exe, vodka.exe, victory.exe, MiniXS.exe, darner.exe...): "
GAME_QUESTION = "Game executable (game_scarlett_master.exe): "
STOPPED_AT_INSTALL = 99
SKIPPED = 77
CHECKING = "Checking the signed Zelk release..."
# The slow scenarios of the release site stand-in hold zelk.dll at half of
# its 6,000,000 bytes.
PROGRESS_AT_HALF = "Downloading zelk.dll: 3.0 of 6.0 MB (50%)"
QUESTIONS = (PICK_QUESTION, RUNNER_QUESTION, GAME_QUESTION)
OWN_SETTINGS_ONLY = "Only the Zelk launcher's own settings are saved."
SEVERAL_RUNNERS = "Several runners found; run launcher.bat --setup to choose one."
SETTINGS_KEYS = ["larp", "game", "local_app_data", "mods", "data", "cache", "shader_replace",
                 "skip_pipeline_replay"]


def windows_path(path):
    """The path as Wine shows a Linux path: on drive Z:."""
    return "Z:" + str(path).replace("/", "\\")


class Failure(Exception):
    pass


class Skipped(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class FakePc:
    def __init__(self, products):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="zelk-terminal-"))
        self.local_app_data = self.root / "Users/player/AppData/Local"
        self.app_data = self.root / "Users/player/AppData/Roaming"
        self.launcher_folder = self.root / "Tools/Zelk"
        for folder in (self.local_app_data, self.app_data, self.launcher_folder):
            folder.mkdir(parents=True)
        for name in ("zelk-launcher.exe", "launcher.bat"):
            shutil.copy(products / name, self.launcher_folder / name)
        self.start_file = self.root / "start.bat"
        # The test build of the launcher ends itself as the install takes the
        # mods folder's lock: a setup's runner has been handed on by then.
        self.write_start_file({"ZELK_TEST_STOP_AT": "locked"})

    def write_start_file(self, variables):
        lines = ["@echo off",
                 f'set "LOCALAPPDATA={windows_path(self.local_app_data)}"',
                 f'set "APPDATA={windows_path(self.app_data)}"']
        lines += [f"set {name}=" for name in ("LARP_EXE", "LARP_GAME_DIR", "LARP_MODS", "LARP_MODS_DIR",
                                              "LARP_DATA_DIR", "LARP_CACHE_DIR")]
        lines += [f'set "{name}={value}"' for name, value in variables.items()]
        # Chained, not called: Wine's cmd turns the exit code of a called
        # batch file into 1.
        lines += [f'"{windows_path(self.launcher_folder / "launcher.bat")}" %*']
        self.start_file.write_text("\r\n".join(lines) + "\r\n")

    @property
    def settings_file(self):
        return self.local_app_data / "ZelkLauncher/settings.json"

    def runner(self, relative, markers=("LARP_NO_MODS",), size=70_000):
        """A runner program over the size below which its markers are not read."""
        path = self.root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        body = bytearray(b"MZ" + b"\x90code.data_" * (size // 11 + 1))[:size]
        offset = 64
        for marker in markers:
            body[offset:offset + len(marker)] = marker.encode()
            offset += len(marker) + 97
        path.write_bytes(bytes(body))
        return path

    def game(self, folder):
        path = self.root / folder / "game_scarlett_master.exe"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"MZ stand-in game")
        return path

    def settings(self):
        check(self.settings_file.exists(), "the settings file was not written")
        text = self.settings_file.read_text(encoding="utf-8")
        settings = json.loads(text, object_pairs_hook=list)
        check([key for key, _ in settings] == SETTINGS_KEYS, f"the settings file lacks keys:\n{text}")
        return dict(settings)

    def remove(self):
        # ZELK_KEEP_TEST_FOLDERS keeps the PC for a look afterwards, as the
        # test support's folders are kept.
        if os.environ.get("ZELK_KEEP_TEST_FOLDERS"):
            print(f"kept the test folder {self.root}", file=sys.stderr)
            return
        shutil.rmtree(self.root, ignore_errors=True)


class Terminal:
    """One tmux server of its own running the launcher through start.bat."""

    started = itertools.count(1)

    def __init__(self, wine_run, pc, arguments):
        # A socket per terminal: a server that was told to end may still hold its own.
        self.socket = pc.root / f"tmux-{next(Terminal.started)}.socket"
        command = [str(wine_run), "cmd", "/c", windows_path(pc.start_file)] + arguments
        shell = " ".join(f"'{word}'" for word in command) + '; echo "[exit $?]"; sleep 600'
        self.tmux("new-session", "-d", "-x", "250", "-y", "80", shell)

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-S", str(self.socket), *arguments], check=True, capture_output=True,
                              text=True).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p", "-J", "-S", "-")

    def wait_for(self, *texts, timeout=90):
        """The screen once any of the texts is on it."""
        texts = [text.rstrip() for text in texts]  # the screen keeps no spaces at the ends of lines
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            screen = self.screen()
            if any(text in screen for text in texts):
                return screen
            time.sleep(0.2)
        raise Failure(f"waited in vain for {texts!r}; the screen shows:\n{self.screen().rstrip()}")

    def answer(self, text):
        if text:
            self.tmux("send-keys", "-l", text)
        self.tmux("send-keys", "Enter")

    def exit_code(self):
        screen = self.wait_for("[exit ")
        return int(screen.split("[exit ", 1)[1].split("]", 1)[0]), screen

    def close(self):
        subprocess.run(["tmux", "-S", str(self.socket), "kill-server"], capture_output=True)


class ReleaseSite:
    """The release site stand-in that ctest started, seen from here."""

    accounts = itertools.count(1)

    def __init__(self, state):
        if state is None:
            raise Skipped("no --release-site given")
        self.state = state
        if (state / "skip.txt").exists():
            raise Skipped((state / "skip.txt").read_text().strip())
        check((state / "ready").exists(), "the release site stand-in is not running (the ctest fixture starts it)")

    def account(self, scenario):
        return f"{scenario}.terminal-{os.getpid()}-{next(ReleaseSite.accounts)}"

    def variables(self, account):
        """What makes the test build install from this account's site."""
        return {"ZELK_TEST_RELEASE_ACCOUNT": account,
                "ZELK_TEST_ROOT_CA_FILE": windows_path(self.state / "root-ca.pem"),
                "ZELK_TEST_RELEASE_KEY": (self.state / "release-key.txt").read_text().strip(),
                # The download is held while the test looks: no request's
                # time limit may end it meanwhile.
                "ZELK_TEST_REQUEST_SECONDS": "600"}

    def wait_until_held(self, account, timeout=180):
        deadline = time.monotonic() + timeout
        while not (self.state / "holds" / f"{account}.waiting").exists():
            check(time.monotonic() < deadline, f"the download for {account} was not held within {timeout} s")
            time.sleep(0.1)

    def let_go(self, account):
        (self.state / "holds" / f"{account}.go").write_text("go\n")


def shown_lines(screen):
    """The screen's text lines up to the shell's exit line, blank ones left out."""
    return [line.rstrip() for line in screen.split("[exit ", 1)[0].splitlines() if line.strip()]


def lines_in_order(screen, expected):
    """Each expected line appears on the screen, in this order."""
    rest = screen
    for line in expected:
        line = line.rstrip()  # the screen keeps no spaces at the ends of lines
        at = rest.find(line)
        check(at >= 0, f"missing or out of order: {line!r}\nscreen:\n{screen}")
        rest = rest[at + len(line):]


def report(pc, exe, game):
    local = windows_path(pc.local_app_data)
    mods = windows_path(exe.parent / "mods")
    return [f"Runner: {windows_path(exe)} (LarpCity / larp)", f"Game: {windows_path(game)}", f"Mods: {mods}",
            f"Save data: {local}\\larp\\data", f"Shader cache: {local}\\larp\\cache", f"Host: {mods}\\zelk_host.dll"]


def two_runners(pc):
    """One beside the launcher and one in a subfolder, each with its game: a fixed list order."""
    first = pc.runner("Tools/Zelk/larp.exe")
    second = pc.runner("Tools/Zelk/B/larp.exe")
    pc.game("Tools/Zelk")
    pc.game("Tools/Zelk/B")
    listed = [SEVERAL_RUNNERS, OWN_SETTINGS_ONLY,
              "Runners found on this PC:",
              f"  1. {windows_path(first)} (LarpCity / larp, from beside this launcher)",
              f"  2. {windows_path(second)} (LarpCity / larp, from beside this launcher)", PICK_QUESTION]
    return first, second, listed


def conversation(args, pc, arguments, exchanges, exit_code):
    """Starts the launcher in a terminal, waits for each question in turn and
    types its answer; returns the screen once the launcher has ended."""
    terminal = Terminal(args.wine_run, pc, arguments)
    try:
        for question, answer in exchanges:
            screen = terminal.wait_for(question, "[exit ")
            check(question.rstrip() in screen, f"ended without asking {question!r}:\n{screen}")
            terminal.answer(answer)
        code, screen = terminal.exit_code()
    finally:
        terminal.close()
    check(code == exit_code, f"exit code {code}:\n{screen}")
    return screen


def pick_second(args, pc):
    _, second, listed = two_runners(pc)
    screen = conversation(args, pc, ["--setup"], [(PICK_QUESTION, "2")], STOPPED_AT_INSTALL)
    lines_in_order(screen, listed + report(pc, second, second.parent / "game_scarlett_master.exe"))
    settings = pc.settings()
    check(settings["larp"] == windows_path(second), f"saved runner {settings['larp']!r}")
    check(all(settings[key] is None for key in SETTINGS_KEYS[1:]), f"saved more than the runner: {settings}")


def paste_path(args, pc):
    _, _, listed = two_runners(pc)
    pasted = pc.runner("Elsewhere/larp.exe")
    game = pc.game("Elsewhere")
    screen = conversation(args, pc, ["--setup"],
                          [(PICK_QUESTION, "0"), (RUNNER_QUESTION, f'"{windows_path(pasted)}"')],
                          STOPPED_AT_INSTALL)
    lines_in_order(screen, listed + [RUNNER_QUESTION] + report(pc, pasted, game))
    check(pc.settings()["larp"] == windows_path(pasted), "the pasted runner was not saved")


def wrong_answer(args, pc):
    two_runners(pc)
    screen = conversation(args, pc, ["--setup"], [(PICK_QUESTION, "3")], 1)
    lines_in_order(screen, [PICK_QUESTION + "3", "Zelk Launcher: That isn't a number from the list."])
    check("Runner:" not in screen, f"a runner was reported after a wrong answer:\n{screen}")
    check(not pc.settings_file.exists(), "a wrong answer saved settings")


def game_question(args, pc):
    # No --setup: the resolution fails on a console, so the setup takes over.
    runner = pc.runner("Tools/Zelk/larp.exe")
    game = pc.game("Games/Steam")
    screen = conversation(args, pc, ["--install-only"],
                          [(PICK_QUESTION, "1"), (GAME_QUESTION, f'  "{windows_path(game)}"  ')],
                          STOPPED_AT_INSTALL)
    lines_in_order(screen, ["No game executable found. Select your existing game EXE.", OWN_SETTINGS_ONLY,
                            f"  1. {windows_path(runner)} (LarpCity / larp, from beside this launcher)",
                            PICK_QUESTION + "1", GAME_QUESTION] + report(pc, runner, game))
    settings = pc.settings()
    check(settings["larp"] == windows_path(runner) and settings["game"] == windows_path(game),
          f"saved {settings}")


def kept_from_questions(option):
    """A scenario: on a console, a resolution that fails with several runners
    leads to the setup's questions, unless the option keeps the run from
    asking; then the run ends with the resolution's error."""
    def scenario(args, pc):
        two_runners(pc)
        profile = pc.root / "profile.json"  # as empty as the missing settings file
        profile.write_text("{}")
        given = {"--check": ["--check"], "--profile": ["--profile", windows_path(profile)]}[option]

        # Nobody answers here: a question on the screen fails at once.
        terminal = Terminal(args.wine_run, pc, ["--install-only"] + given)
        try:
            screen = terminal.wait_for("[exit ", *QUESTIONS)
        finally:
            terminal.close()
        shown = [line for line in screen.split("[exit ", 1)[0].splitlines() if line.strip()]
        check(shown == [f"Zelk Launcher: {SEVERAL_RUNNERS}"] and "[exit 1]" in screen,
              f"with {option}:\n{screen}")
        check(not pc.settings_file.exists(), "settings were saved")
        check(profile.read_text() == "{}", "the profile file was changed")

        # The same run without the option is asked.
        screen = conversation(args, pc, ["--install-only"], [(PICK_QUESTION, "3")], 1)
        lines_in_order(screen, [SEVERAL_RUNNERS, OWN_SETTINGS_ONLY, "Runners found on this PC:", PICK_QUESTION + "3",
                                "Zelk Launcher: That isn't a number from the list."])
    return scenario


def run_plainly(args, pc, arguments, standard_input):
    command = [str(args.wine_run), "cmd", "/c", windows_path(pc.start_file)] + arguments
    return subprocess.run(command, stdin=standard_input, capture_output=True, text=True, timeout=240)


def answers_from_file(args, pc):
    two_runners(pc)
    answers = pc.root / "answers.txt"
    answers.write_text("2\r\n")
    with answers.open("rb") as standard_input:
        result = run_plainly(args, pc, ["--install-only"], standard_input)
    check(result.returncode == 1, f"exit code {result.returncode}: {result.stdout}{result.stderr}")
    check(result.stdout == "", f"a question was asked: {result.stdout!r}")
    check(result.stderr == f"Zelk Launcher: {SEVERAL_RUNNERS}\n",
          f"standard error: {result.stderr!r}")
    check(not pc.settings_file.exists(), "settings were saved")


def linked_folders(args, pc):
    # A link beside the launcher may lead anywhere; discovery does not follow it.
    plain = pc.runner("Tools/Zelk/Plain/larp.exe")
    pc.runner("Elsewhere/Linked/larp.exe")
    (pc.launcher_folder / "Linked").symlink_to(pc.root / "Elsewhere/Linked", target_is_directory=True)
    pc.runner("Elsewhere/Above/jaxe.exe")
    (pc.root / "Tools/Above").symlink_to(pc.root / "Elsewhere/Above", target_is_directory=True)
    result = run_plainly(args, pc, ["--list"], subprocess.DEVNULL)
    check(result.returncode == 0, f"exit code {result.returncode}: {result.stderr}")
    expected = f"LarpCity / larp | {windows_path(plain)} | from beside this launcher\n"
    check(result.stdout.replace("\r\n", "\n") == expected, f"listed:\n{result.stdout}")


def download_on_one_line(held_scenario, plain_scenario, exit_code):
    """A scenario: --install-only downloads zelk.dll, which the site holds at
    half. Meanwhile the console shows one progress line under the check's
    line; once the download has gone on (or broken off), the line has gone
    and the screen shows exactly what the same install prints to pipes."""
    def scenario(args, pc):
        site = ReleaseSite(args.release_site)
        runner = pc.runner("Tools/Zelk/larp.exe")
        pc.game("Tools/Zelk")
        account = site.account(held_scenario)
        pc.write_start_file(site.variables(account))
        terminal = Terminal(args.wine_run, pc, ["--install-only"])
        try:
            site.wait_until_held(account)
            during = terminal.wait_for(PROGRESS_AT_HALF)
            site.let_go(account)
            code, screen = terminal.exit_code()
        finally:
            terminal.close()
        shown = shown_lines(during)
        check(shown[-2:] == [CHECKING, PROGRESS_AT_HALF], f"while held:\n{during}")
        check(during.count("Downloading zelk.dll") == 1, f"more than one progress line:\n{during}")
        check(code == exit_code, f"exit code {code}:\n{screen}")
        check("Downloading" not in screen, f"the progress line stayed:\n{screen}")

        # The same install again from scratch, its output piped.
        shutil.rmtree(runner.parent / "mods")
        pc.write_start_file(site.variables(site.account(plain_scenario)))
        piped = run_plainly(args, pc, ["--install-only"], subprocess.DEVNULL)
        check(piped.returncode == exit_code, f"piped: exit code {piped.returncode}: {piped.stdout}{piped.stderr}")
        check("Downloading" not in piped.stdout + piped.stderr, f"progress in pipes:\n{piped.stdout}{piped.stderr}")
        printed = [line for line in (piped.stdout + piped.stderr).splitlines() if line.strip()]
        check(CHECKING in printed, f"piped:\n{piped.stdout}")
        check(shown_lines(screen) == printed,
              f"the console's final text differs from the piped output:\n{screen}\npiped:\n{piped.stdout}{piped.stderr}")
        print("While the download was held, the console showed:", *shown, sep="\n")
    return scenario


SCENARIOS = {
    "pick-second": pick_second,
    "paste-path": paste_path,
    "wrong-answer": wrong_answer,
    "game-question": game_question,
    "check-asks-nothing": kept_from_questions("--check"),
    "profile-asks-nothing": kept_from_questions("--profile"),
    "answers-from-file": answers_from_file,
    "linked-folders": linked_folders,
    "download-progress": download_on_one_line("slow-held", "dll-paced", 0),
    "download-broken-off": download_on_one_line("slow-cut-held", "dll-cut-at-half", 1),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine-run", type=pathlib.Path, required=True)
    parser.add_argument("--products", type=pathlib.Path, required=True)
    parser.add_argument("--release-site", type=pathlib.Path)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    pc = FakePc(args.products)
    try:
        SCENARIOS[args.scenario](args, pc)
    except Failure as failure:
        print(f"{args.scenario}: {failure}", file=sys.stderr)
        return 1
    except Skipped as reason:
        # Under continuous integration every test must run: a skip fails.
        if os.environ.get("CI") == "true":
            print(f"{args.scenario}: skipped under CI=true, where every test must run: {reason}", file=sys.stderr)
            return 1
        print(f"{args.scenario}: skipped: {reason}")
        return SKIPPED
    finally:
        pc.remove()
    print(f"{args.scenario}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
