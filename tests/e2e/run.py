#!/usr/bin/env python3
"""End-to-end runner: real packages built by vqpack, the stub run under Wine.

Discovers tests/e2e/test_*.py; every function named test_* taking one
argument (the context) is a case. scripts/test starts Xvfb and the Wine
prefix first and passes the build folders.

    python3 tests/e2e/run.py --native build/native --windows build/windows [-k WORD] [--stub-layout packed]
"""
import argparse
import importlib.util
import os
import pathlib
import shutil
import sys
import tempfile
import time
import traceback

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from e2e_context import Context, Unavailable  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--native", required=True)
    ap.add_argument("--windows", required=True)
    ap.add_argument("-k", dest="keywords", action="append",
                    help="run the cases whose name holds this text (repeatable: any of them)")
    ap.add_argument("--stub-layout", choices=["plain", "packed"], default=None,
                    help="build every setup of the cases with this layout (UX_E2E_STUB)")
    args = ap.parse_args()
    if args.stub_layout:
        os.environ["UX_E2E_STUB"] = args.stub_layout

    cases = []
    for path in sorted(HERE.glob("test_*.py")):
        modspec = importlib.util.spec_from_file_location(path.stem, path)
        mod = importlib.util.module_from_spec(modspec)
        modspec.loader.exec_module(mod)
        for name in sorted(dir(mod)):
            if name.startswith("test_") and callable(getattr(mod, name)):
                full = f"{path.stem}.{name}"
                if not args.keywords or any(k in full for k in args.keywords):
                    cases.append((full, getattr(mod, name)))

    failed, unavailable = [], []
    for full, fn in cases:
        work = pathlib.Path(tempfile.mkdtemp(prefix="uxe2e-"))
        ctx = Context(pathlib.Path(args.native).resolve(), pathlib.Path(args.windows).resolve(), work, full)
        t0 = time.time()
        try:
            fn(ctx)
            print(f"PASS  {full} ({time.time() - t0:.1f} s)", flush=True)
        except Unavailable as e:
            unavailable.append(full)
            print(f"NOT RUN  {full}: {e}", flush=True)
        except Exception:  # a failing case must not stop the others
            failed.append(full)
            print(f"FAIL  {full} ({time.time() - t0:.1f} s)", flush=True)
            traceback.print_exc()
        finally:
            ctx.cleanup()
            shutil.rmtree(work, ignore_errors=True)
    ran = len(cases) - len(unavailable)
    print(f"{ran - len(failed)} of {ran} end-to-end cases passed"
          + (f"; {len(unavailable)} not run (what they need is missing here)" if unavailable else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
