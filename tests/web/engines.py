"""The three browser engines that the site supports, behind one small interface for the tests
that run in each: Chromium (Debian's chromium and chromedriver), Firefox ESR (Debian's
firefox-esr, through WebDriver BiDi: firefox_bridge.mjs and puppeteer-core from this folder's
package-lock.json) and WebKit (Debian's WebKitGTK: WebKitWebDriver and MiniBrowser, on a private
Xvfb). Each starts with a page of the given size in CSS pixels.

    with engines.start("webkit", 800, 600) as b:
        b.get(url); b.js("return document.title"); b.press("Tab"); b.screenshot(path)
"""

import inspect
import json
import os
import shutil
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = ("chromium", "firefox", "webkit")
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"

# Selenium's names of the keys that the tests press.
_SELENIUM_KEYS = {"Tab": "\ue004", "Enter": "\ue007", "Escape": "\ue00c", "Backspace": "\ue003",
                  "ArrowLeft": "\ue012", "ArrowUp": "\ue013", "ArrowRight": "\ue014",
                  "ArrowDown": "\ue015"}


class Browser:
    name = ""
    version = ""

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.quit()

    def wait(self, condition, timeout=10, what="condition"):
        """Waits until condition (a function's body in JavaScript) returns a true value."""
        end = time.monotonic() + timeout
        while True:
            try:
                value = self.js(condition)
            except Exception:  # the page is between two documents
                value = None
            if value:
                return value
            if time.monotonic() > end:
                raise TimeoutError(f"{self.name}: {what} not reached in {timeout} s")
            time.sleep(0.05)


class _Selenium(Browser):
    def get(self, url):
        self.driver.get(url)

    def js(self, body, *args, frame=None):
        if frame:
            self.driver.switch_to.frame(self.driver.find_element(
                "css selector", f"iframe[src*='{frame}']"))
        try:
            return self.driver.execute_script(body, *args)
        finally:
            if frame:
                self.driver.switch_to.default_content()

    def press(self, key):
        self.driver.switch_to.active_element.send_keys(_SELENIUM_KEYS.get(key, key))

    def type(self, text):
        self.driver.switch_to.active_element.send_keys(text)

    def click(self, x, y):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to_location(int(x), int(y)).click()
        actions.perform()
        del ActionChains

    def screenshot(self, path):
        self.driver.save_screenshot(path)

    def logs(self):
        return []


# Headless Chromium as the tests and benchmarks start it (bench/web_trace.py starts it itself);
# without the background networking it would try the network at every start.
CHROMIUM_FLAGS = ("--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                  "--force-device-scale-factor=1", "--disable-background-networking",
                  "--disable-component-update")


class Chromium(_Selenium):
    name = "chromium"

    def __init__(self, width, height, profile=None, flags=()):
        """flags: further command-line flags for Chromium (the benchmarks' --browser-flag)."""
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        if profile:
            options.add_argument(f"--user-data-dir={profile}")
        for argument in (*CHROMIUM_FLAGS, f"--window-size={width},{height}", *flags):
            options.add_argument(argument)
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.version = self.driver.capabilities.get("browserVersion", "")
        self.viewport(width, height)

    def viewport(self, width, height):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 400})

    def quit(self):
        self.driver.quit()


class _Xvfb:
    """A private X server for a browser that needs one (WebKitGTK has no headless mode)."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
            pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class WebKit(_Selenium):
    name = "webkit"

    def __init__(self, width, height, profile=None):
        from selenium import webdriver
        self.xvfb = _Xvfb()
        self.profile = profile or tempfile.mkdtemp(prefix="drill-webkit-")
        self.own_profile = profile is None
        env = dict(os.environ, DISPLAY=self.xvfb.display, GDK_BACKEND="x11",
                   WEBKIT_DISABLE_COMPOSITING_MODE="1", LIBGL_ALWAYS_SOFTWARE="1",
                   XDG_DATA_HOME=os.path.join(self.profile, "data"),
                   XDG_CACHE_HOME=os.path.join(self.profile, "cache"))
        options = webdriver.WebKitGTKOptions()
        options.binary_location = MINIBROWSER
        options.add_argument("--automation")
        options.add_argument(f"--geometry={width}x{height}")
        # Selenium 4.8 starts the driver with this process's environment.
        saved = dict(os.environ)
        os.environ.update(env)
        try:
            # Debian 12's selenium (4.8) takes the driver's path itself, Debian 13's (4.24) in
            # a Service.
            if "service" in inspect.signature(webdriver.WebKitGTK.__init__).parameters:
                from selenium.webdriver.webkitgtk.service import Service
                self.driver = webdriver.WebKitGTK(
                    service=Service(executable_path="/usr/bin/WebKitWebDriver"), options=options)
            else:
                self.driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver",
                                                  options=options)
        except Exception:
            self.xvfb.stop()
            raise
        finally:
            os.environ.clear()
            os.environ.update(saved)
        self.version = self.driver.capabilities.get("browserVersion", "")
        self.viewport(width, height)

    def viewport(self, width, height):
        # The window's outer size: the page gets the rest after MiniBrowser's own bars.
        self.driver.set_window_size(width, height)
        inner = self.driver.execute_script("return [innerWidth, innerHeight]")
        self.driver.set_window_size(2 * width - inner[0], 2 * height - inner[1])

    def screenshot(self, path):
        # WebKitWebDriver's own screenshot does not return under Xvfb: the X server's picture
        # of MiniBrowser's window.
        subprocess.run(["import", "-display", self.xvfb.display, "-window", "root", path],
                       check=True, timeout=30)

    def quit(self):
        try:
            self.driver.quit()
        finally:
            self.xvfb.stop()
            if self.own_profile:
                shutil.rmtree(self.profile, ignore_errors=True)


class Firefox(Browser):
    name = "firefox"

    def __init__(self, width, height, profile=None):
        self.profile = profile or tempfile.mkdtemp(prefix="drill-firefox-")
        self.own_profile = profile is None
        self.process = subprocess.Popen(
            ["node", os.path.join(HERE, "firefox_bridge.mjs"), "/usr/bin/firefox-esr",
             str(width), str(height), self.profile],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, cwd=HERE,
            env=dict(os.environ, MOZ_HEADLESS="1"))
        ready = json.loads(self.process.stdout.readline() or '{"error": "no bridge"}')
        if "ready" not in ready:
            raise RuntimeError(f"Firefox did not start: {ready}")
        self.version = ready["ready"]

    def _do(self, command, **arguments):
        self.process.stdin.write(json.dumps(dict(arguments, do=command)) + "\n")
        self.process.stdin.flush()
        answer = json.loads(self.process.stdout.readline() or '{"error": "bridge ended"}')
        if "error" in answer:
            raise RuntimeError(f"firefox {command}: {answer['error']}")
        return answer["value"]

    def get(self, url):
        self._do("goto", url=url)

    def js(self, body, *args, frame=None):
        return self._do("js", body=body, args=list(args), frame=frame)

    def press(self, key):
        self._do("press", key=key)

    def type(self, text):
        self._do("type", text=text)

    def click(self, x, y):
        self._do("click", x=x, y=y)

    def viewport(self, width, height):
        self._do("viewport", width=width, height=height)

    def screenshot(self, path):
        self._do("screenshot", path=path)

    def logs(self):
        return self._do("logs")

    def quit(self):
        try:
            self._do("quit")
        except Exception:
            pass
        try:
            self.process.wait(15)
        except subprocess.TimeoutExpired:
            self.process.kill()
        if self.own_profile:
            shutil.rmtree(self.profile, ignore_errors=True)


def start(name, width=800, height=600, profile=None, **options):
    """options: what one engine alone takes (Chromium: flags)."""
    return {"chromium": Chromium, "firefox": Firefox, "webkit": WebKit}[name](
        width, height, profile, **options)
