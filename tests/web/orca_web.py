#!/usr/bin/python3
"""A whole series on the web page taken by ear, in a real browser: the screen reader Orca reads
Chromium or Firefox ESR on a private X server (Xvfb with a window manager and the accessibility
bus), the site served over http from 127.0.0.1, and this test knows only what Orca says (the
SPEECH OUTPUT lines of its debug log), as the desktop's test does: the same phrases in the same
order, in the browser's wording. By keys alone it tabs to the answer field and hears the
exercise and the count, types each sum (taken from what it heard), hears the next exercise and
the count after every answer, has one answer rejected on the way (the box's text, then the
field again with the kept text), and at the end hears the count of right answers and the mark,
and «Выход» when the result window closes.

The browsers are started as a pupil starts them, with no accessibility switch: they notice the
screen reader on the accessibility bus. Orca is a user's own program and here a process of the
test alone (see start_orca), so a screen reader that a person has running does not stop it.

Orca's debug log is kept in OUTPUT_DIR (orca-ENGINE.log), to see why a phrase was not said.

usage: orca_web.py chromium|firefox SITE_DIR OUTPUT_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "qt", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "qt", "screenreader"))
sys.path.insert(0, os.path.join(HERE, "..", "cases"))
import drill_cases as cases  # noqa: E402
import web_cases  # noqa: E402
from orca_series import ANNOUNCED, BUTTON, FIELD, ByEar, hear_result, phrase, start_orca  # noqa: E402
from xsession import run_tests  # noqa: E402

ENGINE = ""
SITE = ""
OUT = ""
SESSION = None
MAIN_CAPTION = cases.MAIN_CAPTION
REJECTED = "12a"
REJECTED_AT = 1  # the answer (counted from 0) before which a rejected text is typed
WRONG = {4, 11}  # answers given one too high: 18 right, mark 5
# Firefox's first start opens no page of its own, asks nothing and fetches nothing.
FIREFOX_PREFS = """\
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.policy.firstRunURL", "");
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.translations.automaticallyPopup", false);
user_pref("app.update.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("browser.newtabpage.enabled", false);
user_pref("browser.startup.page", 0);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
"""


def next_exercise(left):
    """What the page says after an answer, as one phrase: the new exercise, then the count
    («85 + 8 =. Осталось - 18»)."""
    return re.compile(ANNOUNCED.pattern.rstrip() + rf"\. Осталось - {left}\.?")


def browser_command(url, profile):
    if ENGINE == "chromium":
        # A Russian page in a browser that speaks another language: Chromium would offer to
        # translate it, in a box that the screen reader reads first.
        os.makedirs(os.path.join(profile, "Default"))
        with open(os.path.join(profile, "Default", "Preferences"), "w") as preferences:
            preferences.write('{"translate": {"enabled": false}}')
        command = ["chromium", "--no-first-run", "--no-default-browser-check",
                   f"--user-data-dir={profile}", "--disable-background-networking",
                   "--disable-component-update",
                   "--password-store=basic", "--window-size=1000,800", url]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")  # Chromium refuses root without it
        return command
    with open(os.path.join(profile, "user.js"), "w") as prefs:
        prefs.write(FIREFOX_PREFS)
    return ["firefox-esr", "--no-remote", "--profile", profile, "--width", "1000",
            "--height", "800", url]


class SeriesByEarOnTheWeb(ByEar):
    def setUp(self):
        self.session = SESSION
        self.listener = start_orca(self, self.session)
        self.addCleanup(self.keep_log)
        server = web_cases.serve(SITE)
        self.addCleanup(web_cases.stop, server)
        self.url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
        profile = tempfile.mkdtemp(prefix=f"orca-{ENGINE}-")
        self.addCleanup(shutil.rmtree, profile, True)
        self.browser = self.session.start(browser_command(self.url, profile),
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def keep_log(self):
        if os.path.exists(self.listener.path):
            shutil.copy(self.listener.path, os.path.join(OUT, f"orca-{ENGINE}.log"))

    def test_series_by_ear(self):
        hear = self.listener.hear
        # The first words are the page's title, the main window's caption; then «Выход», where
        # the program puts the focus: Orca reads the page once it has loaded, from the focus on
        # (Chromium) or from the top (Firefox), the button's name and role one by one, and
        # Firefox then says the focus.
        hear(re.compile(rf".*{re.escape(MAIN_CAPTION)}.*"), "the page's title", timeout=60)
        # Once in CI Orca said nothing more for over 30 s after Firefox's «Finished loading» (its
        # log stopped after it took up the page window's activation); the wait here is longer
        # than the 25 s after which a call that hangs on the accessibility bus gives up.
        hear(phrase("Выход", f"(?:{BUTTON})?"), "«Выход», which has the focus", timeout=60)
        if ENGINE == "chromium":
            # Chromium started without its accessibility switch turns its accessibility on in
            # full a few seconds after the page has loaded, once the screen reader has asked it
            # for more, and tells the reader that the page has loaded once more; Orca then reads
            # it again from the focus. The series starts after that, as a pupil would have heard
            # the page out.
            try:
                hear(phrase(f"Finished loading {MAIN_CAPTION}"), "the page loaded once more",
                     timeout=10)
            except AssertionError:
                pass

        # Tab twice: the OK button, then the answer field with its exercise and the count.
        self.listener.settle()
        self.listener.mark()
        self.keys("Tab")
        hear(phrase("OK", BUTTON), "the OK button")
        self.keys("Tab")
        exercise = hear(re.compile(ANNOUNCED.pattern + r"\s*entry\.?"),
                        "the answer field with its exercise")
        hear(phrase("Осталось - 20"), "the count with the field")

        correct = 0
        for number in range(20):
            first, second = map(int, exercise.groups())
            if number == REJECTED_AT:
                self.reject_once(exercise, 20 - number)
            given = first + second + (1 if number in WRONG else 0)
            correct += number not in WRONG
            self.listener.mark()
            self.type_line(str(given))
            if number < 19:
                exercise = hear(next_exercise(19 - number),
                                f"the exercise and the count after answer {number + 1} "
                                f"({exercise.group(0)}{given})")

        hear_result(self, self.listener, correct)

        # Enter closes it and the focus is back on the main window's «Выход»; Enter ends the
        # program, and the page's icon, which starts it again, has the focus.
        self.keys("Return")
        hear(phrase("Выход", BUTTON), "the focus back on the main window's «Выход»")
        self.listener.settle()
        self.keys("Return")
        hear(phrase("Сложение чисел", BUTTON), "the program's icon after it has ended")
        self.assert_each_phrase_said_once()

    def reject_once(self, exercise, left):
        """A text that is no whole number: the box is read, and once it is closed the field is
        read again with its exercise, the count and the rejected text, which is then erased."""
        self.listener.mark()
        self.type_line(REJECTED)
        self.listener.hear(phrase(f"Drill dialog {cases.rejection_message(REJECTED)}"),
                           "the message box with its text")
        self.listener.hear(phrase("OK", BUTTON), "the message box's OK button")
        # As a pupil listens to the box to its end before pressing Enter.
        self.listener.settle()
        self.keys("Return")
        again = self.listener.hear(re.compile(FIELD.pattern.replace("text", "entry") +
                                              rf"\s*{REJECTED}\.?"),
                                   "the answer field again, with the rejected text")
        self.assertEqual(again.groups(), exercise.groups(), "the exercise changed")
        self.listener.hear(phrase(f"Осталось - {left}"), "the count with the field again")
        self.listener.settle()
        self.keys(*["BackSpace"] * len(REJECTED))
        self.listener.hear(REJECTED[0], "the rejected text erased")
        self.listener.settle()

    def assert_each_phrase_said_once(self):
        """Each count from 19 to 1 is said once after its answer, and nowhere else but with the
        field after the box; no exercise is said twice in a row."""
        said = self.listener.said
        for left in range(1, 20):
            count = len([s for s in said if re.search(rf"Осталось - {left}\b", s)])
            wanted = 2 if left == 20 - REJECTED_AT else 1  # read again with the field
            self.assertEqual(count, wanted, f"«Осталось - {left}» said {count} times: {said}")
        exercises = [s for s in said if ANNOUNCED.match(s)]
        for before, after in zip(exercises, exercises[1:]):
            self.assertFalse(before == after, f"«{after}» said twice: {exercises}")


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("chromium", "firefox"):
        sys.exit(__doc__)
    ENGINE, SITE, OUT = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    os.makedirs(OUT, exist_ok=True)

    def started(session):
        global SESSION
        SESSION = session

    sys.exit(run_tests(270, started, accessibility=True, pointer_away=False))
