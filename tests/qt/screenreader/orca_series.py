"""A whole series taken by ear: the screen reader Orca reads the program on a private X server,
and this test knows only what Orca says (the SPEECH OUTPUT lines of its debug log). It hears the
main window, tabs to the answer field and hears the exercise, types the sum (taken from what it
heard), hears the next exercise after every answer, has one answer rejected on the way, and at the
end hears the count of right answers and the mark.

Orca speaks nothing aloud here: it is given no speech server, which leaves what it says in its log.

Usage: orca_series.py <drill executable>
"""

import os
import re
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from drill_program import MAIN_CAPTION, RESULT_CAPTION, application_title, mark_for  # noqa: E402
from xsession import run_tests  # noqa: E402

EXECUTABLE = ""
SESSION = None  # one X session with its accessibility bus, for the whole run
HEAR_SECONDS = 15  # at most, for one thing to be said
# Reading a page from the focus on (say all), Orca logs each piece without its voice settings.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\S+)?\s*(?:\{.*\})?\s*$")
# A change of an object's description as it reaches Orca (Orca 43 and 48 log it alike).
DESCRIBED = re.compile(r"EVENT MANAGER: object:property-change:accessible-description for "
                       r"\[.*\] in .* \(0, 0, (.*)\)\s*$")
# The exercise as the answer field is announced when it comes, and as the field is read when the
# focus reaches it («63 + 4 =  text.»).
EXERCISE = r"(\d+) \+ (\d+) = "
ANNOUNCED = re.compile(EXERCISE)
FIELD = re.compile(EXERCISE + r"\s*text\.?")
# Orca 43 ends a phrase with a full stop, Orca 48 not always («… frame», «Выход button.»), and
# Orca says the role names of the installed at-spi2-core, which 2.56 changed for the push button
# («button», 2.46's «push button»). A phrase is heard in either wording, and nothing else.
BUTTON = "(?:push )?button"


def phrase(text, role=None):
    """The pattern of an utterance: text, then the role name pattern if given, then Orca 43's
    full stop or none."""
    return re.compile(re.escape(text) + (f" ?{role}" if role else "") + r"\.?")


REJECTED = "12a"
REJECTED_AT = 1  # the answer (counted from 0) before which a rejected text is typed
WRONG = {4, 11}  # answers given one too high: 18 right, mark 5

# Orca's settings for the test, read from the folder given with -u: its debug log written line by
# line (it is read while Orca runs), no speech server (the log is what it says), no braille display.
CUSTOMIZATIONS = """\
import orca.debug
import orca.settings

if orca.debug.debugFile:
    orca.debug.debugFile.reconfigure(line_buffering=True)
orca.settings.speechServerFactory = "none"
orca.settings.speechFactoryModules = []
orca.settings.enableBraille = False
"""


class Listener:
    """What Orca has said so far, read from its debug log as it grows."""

    def __init__(self, path, orca):
        self.path, self.orca = path, orca
        self.said = []
        self.heard = 0  # said[:heard] has been waited for
        self.described = []  # the descriptions that reached Orca, in order
        self.told = 0  # described[:told] has been waited for
        self._partial = ""
        self._offset = 0

    def _read(self):
        if not os.path.exists(self.path):
            return
        with open(self.path, encoding="utf-8", errors="replace") as log:
            log.seek(self._offset)
            text = log.read()
            self._offset = log.tell()
        lines = (self._partial + text).split("\n")
        self._partial = lines.pop()
        for line in lines:
            match = SPOKEN.search(line)
            if match:
                self.said.append(match.group(1))
            match = DESCRIBED.search(line)
            if match:
                self.described.append(match.group(1))

    def mark(self):
        """From now on only what is said after this moment counts."""
        self._read()
        self.heard = len(self.said)

    def unheard(self):
        """What has been said since the last utterance waited for."""
        self._read()
        return self.said[self.heard:]

    def settle(self, quiet=0.3, timeout=5):
        """Waits until Orca has written nothing to its log for quiet seconds (at most timeout):
        it has taken up every event so far."""
        deadline = time.monotonic() + timeout
        size, since = -1, time.monotonic()
        while time.monotonic() < deadline:
            now = os.path.getsize(self.path) if os.path.exists(self.path) else 0
            if now != size:
                size, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
            time.sleep(0.05)

    def described_as(self, wanted, what, timeout=HEAR_SECONDS):
        """Waits until a description change to the text wanted has reached Orca since the last
        one waited for; fails naming what, with the descriptions that came meanwhile."""
        deadline = time.monotonic() + timeout
        while True:
            self._read()
            if wanted in self.described[self.told:]:
                self.told = self.described.index(wanted, self.told) + 1
                return
            if self.orca.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"no description change to {what} reached Orca within "
                                     f"{timeout} s; it got: {self.described[self.told:]}")
            time.sleep(0.05)

    def hear(self, wanted, what, timeout=HEAR_SECONDS):
        """The first utterance since the last one heard that fullmatches the pattern wanted (text
        or compiled); fails naming what, with everything said meanwhile, if none comes."""
        pattern = wanted if isinstance(wanted, re.Pattern) else re.compile(re.escape(wanted))
        deadline = time.monotonic() + timeout
        while True:
            self._read()
            for index in range(self.heard, len(self.said)):
                match = pattern.fullmatch(self.said[index])
                if match:
                    self.heard = index + 1
                    return match
            if self.orca.poll() is not None:
                raise AssertionError(f"Orca ended (status {self.orca.returncode}) before saying "
                                     f"{what}; it said: {self.said[self.heard:]}")
            if time.monotonic() > deadline:
                raise AssertionError(f"Orca did not say {what} within {timeout} s; it said: "
                                     f"{self.said[self.heard:]}")
            time.sleep(0.05)


def start_orca(test, session):
    """Starts Orca in the session for a test (stopped with the test's cleanups) and returns its
    Listener once Orca has said that it is on. Everything Orca said is printed at the end."""
    prefs = os.path.join(session.tmp, "orca")
    os.makedirs(prefs)
    with open(os.path.join(prefs, "orca-customizations.py"), "w") as file:
        file.write(CUSTOMIZATIONS)
    log = os.path.join(session.tmp, "orca-debug.log")
    output_path = os.path.join(session.tmp, "orca-output.txt")
    orca_program = shutil.which("orca")
    test.assertIsNotNone(orca_program, "the screen reader Orca is not installed (Debian package orca)")
    # Orca refuses to start while another Orca of the same user runs (it asks pgrep): a person's
    # own screen reader, or a test's decoy. The test's Orca runs in a process namespace of its own
    # (unshare, as the same user), where it sees only itself; the decoy, a process named orca
    # started first, shows that another one does not stop it.
    decoy = os.path.join(session.tmp, "decoy", "orca")
    os.makedirs(os.path.dirname(decoy))
    os.symlink(shutil.which("sleep"), decoy)
    test.addCleanup(session.stop, session.start([decoy, "600"]))
    # Root needs no user namespace (which the kernel refuses inside a chroot).
    alone = ["unshare", "--pid", "--kill-child", "--mount-proc"]
    if os.geteuid() != 0:
        alone.insert(1, "--map-current-user")
    with open(output_path, "w") as output:
        orca = session.start([*alone, orca_program, "-u", prefs, "--debug-file", log],
                             stdout=output, stderr=output)
    listener = Listener(log, orca)

    def report_orca():
        if orca.poll() is not None and orca.returncode != 0:
            with open(output_path, encoding="utf-8", errors="replace") as output:
                sys.stderr.write(f"Orca's output:\n{output.read()}\n")

    def print_transcript():
        """Everything Orca said, one utterance a line (ctest shows it with --verbose or
        --output-on-failure)."""
        listener.mark()
        print("Orca said:", *(f"  «{said}»" for said in listener.said), sep="\n")

    test.addCleanup(report_orca)
    test.addCleanup(print_transcript)
    # Orca greets once it listens to the accessibility bus.
    listener.hear(phrase("Screen reader on"), "that it is on", timeout=30)
    return listener


def hear_result(test, listener, correct):
    """After the twentieth answer: the result window with the count of right answers and the
    mark, then its button. The main window's last exercise, which cannot be answered, is not
    announced. Orca 48 reads the dialog's description twice over (as the dialog's text and again
    as its description); Orca 43 once, with a full stop."""
    result = listener.hear(re.compile(rf"{RESULT_CAPTION} dialog (.+?)(?: \1)?\.?"),
                           "the result window")
    test.assertEqual(result.group(1), f"Ответили правильно на {correct}. "
                                      f"{RESULT_CAPTION} {mark_for(correct)}")
    listener.hear(phrase("Выход", BUTTON), "the focus on the result window's «Выход»")
    said_at_end = listener.said[listener.heard:]
    test.assertFalse([s for s in said_at_end if ANNOUNCED.fullmatch(s)], said_at_end)


class ByEar(unittest.TestCase):
    """A test that types into its X session (self.session) and listens to Orca."""

    def keys(self, *keys):
        self.session.xdotool("key", "--delay", "60", *keys)

    def type_line(self, text):
        self.session.xdotool("type", "--delay", "60", text)
        self.keys("Return")


class SeriesByEar(ByEar):
    def setUp(self):
        self.session = SESSION
        self.listener = start_orca(self, self.session)

    def test_series_by_ear(self):
        hear = self.listener.hear
        program = self.session.start([EXECUTABLE])
        hear(phrase(MAIN_CAPTION, "frame"), "the main window")
        hear(phrase("Выход", BUTTON), "the focus on «Выход»")

        # Tab twice: the OK button, then the answer field with its exercise.
        self.listener.mark()
        self.keys("Tab")
        hear(phrase("OK", BUTTON), "the OK button")
        self.keys("Tab")
        exercise = hear(FIELD, "the answer field with its exercise")

        correct = 0
        for number in range(20):
            first, second = map(int, exercise.groups())
            self.assertLessEqual(first, 100, exercise.group(0))
            self.assertLessEqual(second, 10, exercise.group(0))
            if number == REJECTED_AT:
                self.reject_once(exercise)
            given = first + second + (1 if number in WRONG else 0)
            correct += number not in WRONG
            self.listener.mark()
            self.type_line(str(given))
            if number < 19:
                exercise = hear(ANNOUNCED, f"the exercise after answer {number + 1} "
                                           f"({exercise.group(0)}{given})")
                self.hear_count(19 - number, f"the count left after answer {number + 1}")

        hear_result(self, self.listener, correct)

        # Enter closes it and the focus is back on the main window's «Выход»; Enter ends the
        # program.
        self.keys("Return")
        hear(phrase("Выход", BUTTON), "the focus back on the main window's «Выход»")
        self.keys("Return")
        self.assertEqual(program.wait(timeout=20), 0, "exit status")
        self.assert_each_count_said_once()

    def hear_count(self, left, what):
        """The count left after an answer, told after the new exercise: Orca 43 speaks the change
        of the answer field's description; Orca 48, which reads the new description while it
        presents the new exercise and so takes the change for none, speaks the program's
        announcement of the count."""
        self.listener.described_as(f"Осталось - {left}", what)
        self.listener.hear(phrase(f"Осталось - {left}"), what)

    def assert_each_count_said_once(self):
        """No reader says a count twice: the description change and the announcement are each
        spoken by one Orca only. The counts after the message box (19, read again with the field)
        and before the first answer (20) are left out."""
        said = [s for s in self.listener.said if s.startswith("Осталось")]
        for left in range(1, 19):
            self.assertEqual(len([s for s in said if phrase(f"Осталось - {left}").fullmatch(s)]),
                             1, f"«Осталось - {left}» not said exactly once: {said}")

    def reject_once(self, exercise):
        """A text that is no whole number: the message box is read, and once it is closed the
        field is read again with its exercise and the rejected text, which is then erased."""
        self.listener.mark()
        self.type_line(REJECTED)
        self.listener.hear(phrase(f"alert {application_title(EXECUTABLE)}"), "the message box")
        self.listener.hear(phrase(f"'{REJECTED}' is not a valid integer value"), "the message")
        self.listener.hear(phrase("OK", BUTTON), "the message box's OK button")
        self.keys("Return")
        # Orca 48 names a window it comes back to without its role.
        self.listener.hear(phrase(MAIN_CAPTION, "(?:frame)?"), "the main window again")
        again = self.listener.hear(FIELD, "the answer field again")
        self.assertEqual(again.groups(), exercise.groups(), "the exercise changed")
        self.listener.hear(phrase(REJECTED), "the rejected text read whole")
        # Word by word from the end of the text and back: the program must keep answering. Orca
        # tells word from character moves by the last key it has seen when it takes up the caret
        # event; Orca 48, still busy with the closed message box, took it up before the key and
        # read the character (and Orca 43, under load, for a move either way). Each key waits
        # until Orca is done.
        # Under load Orca may still take up a move after its key and read it as a character's:
        # the word or one of its characters shows that the program answered.
        moved = re.compile(f"{re.escape(REJECTED)}|[{re.escape(REJECTED)}]")
        self.listener.settle()
        self.keys("ctrl+Left")
        self.listener.hear(moved, "the word before the caret")
        self.listener.settle()
        self.keys("ctrl+Right")
        self.listener.hear(moved, "the word after the caret")
        self.keys(*["BackSpace"] * len(REJECTED))
        self.listener.hear(REJECTED[0], "the rejected text erased")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    EXECUTABLE = os.path.abspath(sys.argv[1])

    def started(session):
        global SESSION
        SESSION = session

    sys.exit(run_tests(85, started, accessibility=True, pointer_away=False))
