#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The README's Node-RED recipe, run as printed.

A pinned Node-RED and node-red-dashboard from npm (kept in a cache folder and
reused), a mosquitto broker of the test's own, a recorder publishing from the
virtual module, and the README's flow with only its broker node pointed at
that broker. Everything listens on 127.0.0.1 only. The test passes when the
flow's MQTT nodes connect and its debug node shows `values` objects carrying
the keys the README documents.

Usage: node_red_recipe_test.py VOLTRIX_RECORD README CACHE_DIR
Exits 77 (skipped) where Node.js, npm or mosquitto is missing or npm cannot
install the pinned versions, saying so.
"""

import json
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

NODE_RED = "node-red@4.1.18"
DASHBOARD = "node-red-dashboard@3.6.6"
SKIP = 77

# The keys of a values object, as the README's payload section lists them.
VALUE_KEYS = (["time", "counter"] + [f"adc{i}" for i in range(1, 5)] +
              [f"adc{i}_avg" for i in range(1, 5)] +
              ["enc1_pos", "enc2_pos", "enc1_vel", "enc2_vel", "math1", "math2"] +
              [f"out{i}" for i in range(1, 7)])

# Listens to the editor's comms socket, as the editor does, and prints each
# debug message and node status as one JSON line.
COMMS_CLIENT = r"""
const WebSocket = require(process.argv[2]);
const ws = new WebSocket(process.argv[3]);
ws.on('open', () => {
  ws.send(JSON.stringify({subscribe: 'debug'}));
  ws.send(JSON.stringify({subscribe: 'status/#'}));
});
ws.on('message', (data) => {
  let parsed;
  try { parsed = JSON.parse(data.toString()); } catch (e) { return; }
  for (const m of (Array.isArray(parsed) ? parsed : [parsed])) {
    console.log(JSON.stringify(m));
  }
});
ws.on('error', (e) => { console.error(String(e)); process.exit(2); });
ws.on('close', () => process.exit(0));
"""


def skip(reason):
    print(f"SKIPPED: {reason}")
    sys.exit(SKIP)


def fail(reason):
    print(f"FAIL: {reason}")
    sys.exit(1)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            time.sleep(0.2)
    return False


def readme_flow(readme):
    """The JSON block of the Node-RED recipe, as printed."""
    text = open(readme, encoding="utf-8").read()
    start = text.find("### Recipes: Telegraf and Node-RED")
    if start < 0:
        fail("the README has no recipes section")
    match = re.search(r"```json\n(.*?)```", text[start:], re.S)
    if not match:
        fail("the README's Node-RED recipe has no JSON block")
    return json.loads(match.group(1))


def install(cache):
    """Node-RED and the dashboard in the cache, installed the first time."""
    stamp = os.path.join(cache, f"installed-{NODE_RED}-{DASHBOARD}")
    if os.path.exists(stamp):
        return
    shutil.rmtree(cache, ignore_errors=True)
    os.makedirs(cache)
    print(f"installing {NODE_RED} and {DASHBOARD} into {cache}", flush=True)
    result = subprocess.run(
        ["npm", "install", "--prefix", cache, "--no-audit", "--no-fund", "--no-save",
         NODE_RED, DASHBOARD],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600)
    if result.returncode != 0:
        print(result.stdout[-4000:])
        skip("npm could not install the pinned Node-RED (no registry?)")
    open(stamp, "w").close()


def main():
    if len(sys.argv) != 4:
        fail("usage: node_red_recipe_test.py VOLTRIX_RECORD README CACHE_DIR")
    record, readme, cache = sys.argv[1:]
    for tool in ("node", "npm", "mosquitto"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed")
    version = subprocess.run(["node", "--version"], capture_output=True, text=True).stdout
    major = int(re.match(r"v(\d+)", version).group(1)) if version.startswith("v") else 0
    if major < 18:
        skip(f"Node.js {version.strip()} is older than Node-RED 4.1 needs (18)")

    flow = readme_flow(readme)
    install(cache)
    modules = os.path.join(cache, "node_modules")

    work = tempfile.mkdtemp(prefix="voltrix-node-red-")
    children = []
    try:
        broker_port = free_port()
        conf = os.path.join(work, "mosquitto.conf")
        with open(conf, "w") as f:
            f.write(f"listener {broker_port} 127.0.0.1\nallow_anonymous true\n")
        children.append(subprocess.Popen(["mosquitto", "-c", conf],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not wait_for_port(broker_port, 10):
            fail("the test's mosquitto did not start")

        # The flow as printed; only the broker node points at the test's broker.
        brokers = [node for node in flow if node.get("type") == "mqtt-broker"]
        if len(brokers) != 1:
            fail(f"the flow has {len(brokers)} broker nodes, not one")
        brokers[0]["broker"] = "127.0.0.1"
        brokers[0]["port"] = str(broker_port)
        user_dir = os.path.join(work, "node-red")
        os.makedirs(user_dir)
        with open(os.path.join(user_dir, "flows.json"), "w") as f:
            json.dump(flow, f)
        editor_port = free_port()
        with open(os.path.join(user_dir, "settings.js"), "w") as f:
            f.write("module.exports = {\n"
                    f"  uiHost: '127.0.0.1', uiPort: {editor_port},\n"
                    "  flowFile: 'flows.json', credentialSecret: false,\n"
                    "  telemetry: { enabled: false },\n"
                    "  externalModules: { autoInstall: false },\n"
                    "  logging: { console: { level: 'info' } }\n"
                    "};\n")
        red_log = open(os.path.join(work, "node-red.log"), "w")
        children.append(subprocess.Popen(
            ["node", os.path.join(modules, "node-red", "red.js"),
             "--userDir", user_dir, "--settings", os.path.join(user_dir, "settings.js")],
            stdout=red_log, stderr=subprocess.STDOUT, cwd=work))
        if not wait_for_port(editor_port, 60):
            fail("Node-RED did not start:\n" + open(red_log.name).read()[-4000:])

        client = os.path.join(work, "comms.js")
        with open(client, "w") as f:
            f.write(COMMS_CLIENT)
        comms = subprocess.Popen(
            ["node", client, os.path.join(modules, "ws"), f"ws://127.0.0.1:{editor_port}/comms"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        children.append(comms)
        time.sleep(1)  # subscribed before the first message is sent

        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"))
        children.append(subprocess.Popen(
            [record, "--virtual", "--publish", f"mqtt://127.0.0.1:{broker_port}/voltrix/bench1",
             "--output", os.path.join(work, "bench1.csv"), "--min-free", "0"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, cwd=work))

        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(line) for line in comms.stdout],
                         daemon=True).start()
        connected = set()
        values = []
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not (
                {"vx_values", "vx_status"} <= connected and len(values) >= 5):
            try:
                line = lines.get(timeout=0.5)
            except queue.Empty:
                if comms.poll() is not None:
                    fail("the editor's comms socket closed")
                continue
            try:
                message = json.loads(line)
            except ValueError:
                continue
            topic, data = message.get("topic", ""), message.get("data") or {}
            text = str(data.get("text", "")) if isinstance(data, dict) else ""
            if topic.startswith("status/") and text.endswith(".connected"):
                connected.add(topic[len("status/"):])
            if topic == "debug" and data.get("id") == "vx_debug":
                values.append(json.loads(data["msg"]))
        log = open(red_log.name).read()
        if "Waiting for missing types" in log:
            fail("Node-RED is missing node types:\n" + log[-4000:])
        if not {"vx_values", "vx_status"} <= connected:
            fail(f"the flow's MQTT nodes did not connect (connected: {sorted(connected)}):\n"
                 + log[-4000:])
        if len(values) < 5:
            fail(f"{len(values)} values messages reached the debug node in 60 s:\n" + log[-4000:])
        for value in values:
            missing = [key for key in VALUE_KEYS if key not in value]
            if missing:
                fail(f"a values message lacks {missing}: {value}")
        print(f"PASS: MQTT nodes connected; {len(values)} values messages with every documented "
              f"key, e.g. {json.dumps(values[-1])[:200]}")
    finally:
        for child in reversed(children):
            if child.poll() is None:
                child.send_signal(signal.SIGTERM)
                try:
                    child.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    child.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
