#!/usr/bin/env python3
"""clang-tidy over the files named, skipping those whose last check found nothing and has not
changed since.

A file's result is kept under a key made of clang-tidy's version, every .clang-tidy of the
checkout, the file's compile command (with the checkout's and the build folder's paths taken out,
so that clones in other folders share it), the file's text and the text of every header of ours
that it includes. So a change to the configuration checks every file again, and a change to a
header checks the files that include it. Only clean results are kept: a file with findings is
checked again each time until it is clean.

    tools/tidy.py BUILD_DIR CACHE_DIR JOBS FILE...
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
from pathlib import Path

TIDY = "clang-tidy-14"
ROOT = Path(__file__).resolve().parent.parent


def arguments_of(entry: dict) -> list[str]:
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def dependency_arguments(arguments: list[str], source: str) -> list[str]:
    """The compile command turned into one that lists the headers it reads, system ones left out."""
    kept = []
    skip = False
    for argument in arguments:
        if skip:
            skip = False
            continue
        if argument in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if argument in ("-c", "-MD", "-MMD") or argument == source:
            continue
        kept.append(argument)
    return kept + ["-MM", "-MG", "-MF", "-", "-E", source]


def headers_of(arguments: list[str], source: str, directory: str) -> list[str]:
    listed = subprocess.run(dependency_arguments(arguments, source), cwd=directory,
                            capture_output=True, text=True, check=False)
    if listed.returncode != 0:
        return []  # a key without headers only means the file is checked every time
    words = listed.stdout.replace("\\\n", " ").split(":", 1)[-1].split()
    return sorted({str((Path(directory) / w).resolve()) for w in words if w != source})


def key_of(entry: dict, source: str, common: bytes, build: Path) -> tuple[str, int]:
    """The file's key, and the number of our headers it reads (a measure of its check's length)."""
    arguments = arguments_of(entry)
    directory = entry["directory"]
    digest = hashlib.sha256(common)
    plain = " ".join(arguments).replace(str(build), "@BUILD@").replace(str(ROOT), "@ROOT@")
    digest.update(plain.encode())
    headers = headers_of(arguments, source, directory)
    for path in [source] + headers:
        name = path.replace(str(build), "@BUILD@").replace(str(ROOT), "@ROOT@")
        digest.update(b"\0" + name.encode() + b"\0")
        try:
            digest.update(Path(path).read_bytes())
        except OSError:
            digest.update(b"missing")
    return digest.hexdigest(), len(headers)


FINDING = re.compile(r"^/.*: (warning|error): ")


def check(source: str, build: Path, key: str, cache: Path) -> tuple[str, int, list[str]]:
    done = subprocess.run([TIDY, "-p", str(build), "--quiet", source],
                          capture_output=True, text=True, check=False)
    output = re.sub(r"\x1b\[[0-9;]*m", "", done.stdout + done.stderr)
    findings = sorted({line for line in output.splitlines() if FINDING.match(line)})
    if done.returncode == 0 and not findings:
        (cache / key).touch()
    elif not findings:
        findings = [f"{source}: clang-tidy ended with status {done.returncode}"] + \
            output.splitlines()[-5:]
    return source, done.returncode, findings


def main() -> int:
    if len(sys.argv) < 4:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    build = Path(sys.argv[1]).resolve()
    cache = Path(sys.argv[2]) / "tidy"
    jobs = int(sys.argv[3])
    sources = [str(Path(f).resolve()) for f in sys.argv[4:]]
    cache.mkdir(parents=True, exist_ok=True)

    entries = {str(Path(e["directory"], e["file"]).resolve()): e
               for e in json.loads((build / "compile_commands.json").read_text())}
    version = subprocess.run([TIDY, "--version"], capture_output=True, text=True,
                             check=True).stdout
    configs = subprocess.run(["git", "ls-files", "-z", "*.clang-tidy", ".clang-tidy"], cwd=ROOT,
                             capture_output=True, check=True).stdout.split(b"\0")
    common = version.encode()
    for config in sorted(c for c in configs if c):
        common += b"\0" + config + b"\0" + (ROOT / config.decode()).read_bytes()

    status = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        keyed = {}
        for source in sources:
            if source not in entries:
                print(f"{source}: not in {build}/compile_commands.json", file=sys.stderr)
                status = 1
                continue
            keyed[source] = pool.submit(key_of, entries[source], source, common, build)
        # The longest checks first, so that no long one is left running alone at the end.
        waiting = []
        for source, future in keyed.items():
            key, weight = future.result()
            if not (cache / key).exists():
                waiting.append((-weight, source, key))
        misses = [pool.submit(check, source, build, key, cache)
                  for _, source, key in sorted(waiting)]
        print(f"clang-tidy: {len(misses)} of {len(sources)} files changed since they were clean")
        for future in misses:
            _, returncode, findings = future.result()
            if returncode != 0 or findings:
                status = 1
            for line in findings:
                print(line)
    return status


if __name__ == "__main__":
    sys.exit(main())
