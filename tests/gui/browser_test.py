#!/usr/bin/python3
"""The board page in a real browser: starts `quor gui`, drives headless Chromium (the system's
own, through its WebDriver) and plays, analyses, saves and loads as a user would.

usage: browser_test.py --quor PATH [--screenshot FILE]
"""
import argparse
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

# Black to move with two captures that both end on 18 (over 6 and 14, or over 7 and 15).
TWO_PATHS = "B:W6,7,14,15,17,19,24,25,26,27,28,30:B1,2,3,4,5,8,10,12"
PATIENCE = 30  # seconds for anything the page waits for


class Fail(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Fail(message)


class Gui:
    """The quor gui process and its API, as a program without a browser reaches it."""

    def __init__(self, quor, scratch):
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(scratch, "config"), HOME=scratch)
        self.process = subprocess.Popen([quor, "gui"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, env=env, cwd=scratch)
        line = self.process.stdout.readline()
        check("http://127.0.0.1:" in line, "quor gui printed no address: " + line)
        self.url = line.split()[3]
        self.port = int(self.url.rstrip("/").rsplit(":", 1)[1])

    def request(self, path, body=None, headers=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.url.rstrip("/") + path, data=data, headers=headers or {})
        if data is not None:
            request.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(request, timeout=PATIENCE) as response:
                return response.status, json.loads(response.read())
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read())

    def state(self):
        return self.request("/api/state")[1]

    def stop(self):
        """Ctrl-C, as a user ends it; returns the seconds it took to end."""
        started = time.monotonic()
        self.process.send_signal(2)
        try:
            self.process.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Fail("quor gui did not end on Ctrl-C")
        check(self.process.returncode == 0, "quor gui ended with status %d" % self.process.returncode)
        return time.monotonic() - started


def browser(scratch, downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + os.path.join(scratch, "profile"), "--window-size=1280,960"]:
        options.add_argument(flag)
    # Chromium's sandbox cannot start as root.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


def wait(driver, condition, message):
    try:
        return WebDriverWait(driver, PATIENCE, poll_frequency=0.05).until(lambda d: condition())
    except Exception as error:
        page = driver.execute_script(
            "const texts = {};"
            "for (const id of ['connection', 'status', 'error', 'thinking', 'info-depth', 'info-pv', 'info-line'])"
            "  texts[id] = document.getElementById(id).textContent;"
            "texts.stop = document.getElementById('stop').disabled ? 'disabled' : 'enabled';"
            "return JSON.stringify({texts, state, chosen})")
        raise Fail(message + " (" + type(error).__name__ + ")\npage: " + page)


# The page redraws what it shows on every change, so texts are read in one script each.
def text(driver, id):
    return driver.execute_script("return document.getElementById(arguments[0]).textContent", id).strip()


def click(driver, square):
    # The square may be redrawn between finding it and clicking it.
    for attempt in range(20):
        try:
            driver.find_element(By.CSS_SELECTOR, 'rect[data-square="%d"]' % square).click()
            return
        except StaleElementReferenceException:
            time.sleep(0.05)
    raise Fail("square %d could not be clicked" % square)


def drag(driver, start, end):
    """Presses on one square and lets go on another. The page redraws the board as the piece is
    taken, so the squares are found by where they are on the screen, not as elements."""
    def centre(square):
        return driver.execute_script(
            "const r = document.querySelector('rect[data-square=\"' + arguments[0] + '\"]').getBoundingClientRect();"
            "return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]", square)
    actions = ActionBuilder(driver)
    actions.pointer_action.move_to_location(*centre(start)).pointer_down().pause(0.1) \
        .move_to_location(*centre(end)).pause(0.1).pointer_up()
    actions.perform()


def moves(driver):
    return driver.execute_script("return [...document.querySelectorAll('#moves li')].map(li => li.textContent)")


def undone(driver):
    return driver.execute_script("return [...document.querySelectorAll('#moves li.undone')].map(li => li.textContent)")


def setposition(driver, position):
    field = driver.find_element(By.ID, "position-input")
    field.clear()
    field.send_keys(position)
    driver.find_element(By.ID, "paste-position").click()


def run(args, scratch):
    downloads = os.path.join(scratch, "downloads")
    os.makedirs(downloads)
    gui = Gui(args.quor, scratch)
    driver = None
    try:
        check(gui.request("/api/settings", {"name": "hashsize", "value": 16})[0] == 200, "table size not set")
        driver = browser(scratch, downloads)
        driver.get(gui.url)
        wait(driver, lambda: text(driver, "connection") == "connected", "the page did not connect")

        # A position pasted in, the engine playing White at a quarter of a second a move.
        setposition(driver, "[FEN \"%s\"]" % TWO_PATHS)
        wait(driver, lambda: text(driver, "fen") == TWO_PATHS, "the pasted position is not shown")
        # Typed over whatever the field shows: the page may redraw it from the state meanwhile.
        driver.find_element(By.ID, "seconds").send_keys(Keys.CONTROL, "a", Keys.NULL, "0.25", Keys.TAB)
        wait(driver, lambda: gui.state()["engine"]["seconds"] == 0.25, "the time a move was not set")
        driver.find_element(By.ID, "engine-white").click()
        wait(driver, lambda: gui.state()["engine"]["white"], "the engine was not given White")

        # The capture that two paths make: the end square alone is not enough, the square
        # between settles it.
        click(driver, 2)
        click(driver, 18)
        wait(driver, lambda: "several captures end on 18" in text(driver, "status"), "no question about the path")
        check(moves(driver) == [], "a move was played before the path was known")
        click(driver, 9)
        wait(driver, lambda: len(moves(driver)) >= 1 and moves(driver)[0] == "2x9x18", "the jump was not played")
        wait(driver, lambda: len(moves(driver)) == 2 and not gui.state()["engine"]["busy"], "the engine did not reply")
        wait(driver, lambda: "depth" in text(driver, "info-line"), "no search line after the engine's move")

        # Two more moves, one by clicking its squares and one by dragging the piece to where it
        # ends, each answered.
        for ply in (3, 5):
            legal = gui.state()["legal"]
            if ply == 3:
                for square in legal[0]["path"]:
                    click(driver, square)
            else:
                ends = [(m["path"][0], m["path"][-1]) for m in legal]
                path = next(m["path"] for m in legal if ends.count((m["path"][0], m["path"][-1])) == 1)
                drag(driver, path[0], path[-1])
            wait(driver, lambda: len(moves(driver)) == ply + 1 and not gui.state()["engine"]["busy"],
                 "move %d or its answer is missing" % ply)
        played = moves(driver)

        # Undo: the engine's last move is taken back and shown as undone.
        driver.find_element(By.ID, "engine-white").click()
        wait(driver, lambda: not gui.state()["engine"]["white"], "the engine still plays White")
        driver.find_element(By.ID, "undo").click()
        wait(driver, lambda: gui.state()["shown"] == len(played) - 1, "undo did not step back")
        wait(driver, lambda: undone(driver) == played[-1:], "the undone move is not marked")
        driver.find_element(By.ID, "redo").click()
        wait(driver, lambda: gui.state()["shown"] == len(played), "redo did not step forward")

        # The static evaluation term by term, then analysis until stopped: the line changes
        # while the engine thinks.
        driver.find_element(By.ID, "eval").click()
        wait(driver, lambda: text(driver, "eval-table").startswith("Total"), "no static evaluation shown")
        driver.find_element(By.ID, "analyze").click()
        wait(driver, lambda: "thinking" in text(driver, "thinking"), "analysis did not start")
        lines = set()
        def deepening():
            line = text(driver, "info-depth")
            if line.startswith("depth"):
                lines.add(line)
            return len(lines) >= 3
        wait(driver, deepening, "the search line did not go deeper while the engine thought")
        check(gui.state()["engine"]["task"] == "analysis", "the analysis ended by itself")
        wait(driver, lambda: text(driver, "info-pv") != "", "no principal variation shown")
        driver.find_element(By.ID, "numbers").click()
        if args.screenshot:
            driver.save_screenshot(args.screenshot)
        stopped = time.monotonic()
        driver.find_element(By.ID, "stop").click()
        wait(driver, lambda: text(driver, "thinking") == "", "stop did not end the analysis")
        check(time.monotonic() - stopped < 5, "the analysis took long to stop")
        wait(driver, lambda: moves(driver) == played, "analysis changed the game")

        # Every move's score, until stopped.
        driver.find_element(By.ID, "scores").click()
        wait(driver, lambda: "scores" in (gui.state()["info"] or {}), "no score line while scoring every move")
        # The moves change places as their scores change: the page must list the same moves.
        def scoresshown():
            shown = text(driver, "info-pv")
            if shown.startswith("best "):
                shown = shown.split("  ", 1)[1]
            return sorted(entry.split()[0] for entry in shown.split("  ")) == \
                sorted(score["move"] for score in gui.state()["info"]["scores"])
        wait(driver, scoresshown, "the scores are not shown")
        # A position with one capture is searched once; anything else until stopped.
        if gui.state()["engine"]["busy"]:
            driver.find_element(By.ID, "stop").click()
        wait(driver, lambda: text(driver, "thinking") == "", "stop did not end the scoring")

        # Save the game and read it back through the page's file field.
        driver.find_element(By.ID, "save-pdn").click()
        saved = os.path.join(downloads, "quor-game.pdn")
        wait(driver, lambda: os.path.exists(saved) and open(saved).read().strip().endswith(("*", "1-0", "0-1", "1/2-1/2")),
             "the game file was not saved")
        check(TWO_PATHS in open(saved).read(), "the saved game lacks its starting position")
        driver.find_element(By.ID, "new-game").click()
        wait(driver, lambda: moves(driver) == [], "no new game")
        driver.find_element(By.ID, "load-pdn").send_keys(saved)
        wait(driver, lambda: moves(driver) == played, "the saved game did not come back")
        wait(driver, lambda: text(driver, "fen") == gui.state()["fen"], "the page shows another position than the server")

        # A page of another origin cannot drive the server.
        before = gui.state()
        status, answer = gui.request("/api/new", {"position": "start"},
                                     {"Origin": "http://attacker.example"})
        check(status == 403 and "error" in answer, "a foreign Origin was not refused")
        foreign = serveforeign()
        try:
            driver.get("http://127.0.0.1:%d/" % foreign.server_port)
            outcome = driver.execute_async_script(
                "const done = arguments[0];"
                "fetch('%sapi/new', {method: 'POST', headers: {'Content-Type': 'application/json'},"
                " body: JSON.stringify({position: 'start'})})"
                ".then(r => done('answered ' + r.status), e => done('refused'));" % gui.url)
            check(outcome == "refused", "a foreign page reached the server: " + outcome)
        finally:
            foreign.shutdown()
        check(gui.state()["moves"] == before["moves"], "a foreign page changed the game")

        # Closing the page stops a search; Ctrl-C then ends the server at once.
        driver.get(gui.url)
        wait(driver, lambda: text(driver, "connection") == "connected", "the page did not reconnect")
        driver.find_element(By.ID, "analyze").click()
        wait(driver, lambda: gui.state()["engine"]["busy"], "analysis did not start again")
        driver.get("about:blank")
        deadline = time.monotonic() + PATIENCE
        while gui.state()["engine"]["busy"] and time.monotonic() < deadline:
            time.sleep(0.05)
        check(not gui.state()["engine"]["busy"], "closing the page did not stop the search")
        driver.get(gui.url)
        wait(driver, lambda: text(driver, "connection") == "connected", "the page did not reconnect")
        driver.find_element(By.ID, "analyze").click()
        wait(driver, lambda: gui.state()["engine"]["busy"], "analysis did not start a third time")
    except Fail:
        # What the server and the browser saw, for the failure's report.
        print("server state:", json.dumps(gui.state()))
        if driver is not None:
            for entry in driver.get_log("browser"):
                print("console:", entry["level"], entry["message"])
        raise
    finally:
        if driver is not None:
            driver.quit()
    ended = gui.stop()
    check(ended < 5, "Ctrl-C took %.1f s to end the server" % ended)


def serveforeign():
    """A page on another port of this machine: another origin."""
    class Page(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.end_headers()
            self.wfile.write(b"<!DOCTYPE html><title>elsewhere</title>")

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quor", required=True)
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="quor-browser-") as scratch:
        try:
            run(args, scratch)
        except Fail as failure:
            print("FAILED:", failure)
            return 1
        except Exception as error:  # a WebDriver fault is a failure too, with its place
            traceback.print_exc()
            print("FAILED:", type(error).__name__)
            return 1
    print("browser test passed in %.1f s" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
