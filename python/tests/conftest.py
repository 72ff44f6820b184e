"""The cases the R package's tests share (r/trellin/tests/testthat/fixtures/
cases.tsv): a data file, the program's options, the same settings as
arguments, and the program's files as the expected values. Cases whose
data start with @ lie in the build directory TRELLIN_BUILD and run live."""
import glob
import math
import os
import subprocess
import tempfile

import numpy
import pandas
import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(ROOT, "r", "trellin", "tests", "testthat", "fixtures")


def fixture(name):
    return os.path.join(FIXTURES, name)


def read_tsv(path):
    return pandas.read_csv(path, sep="\t", dtype=str, keep_default_na=False)


def cases():
    return read_tsv(fixture("cases.tsv")).to_dict("records")


def arguments(text):
    """"max_regressors=3 bounded=FALSE" as keyword arguments."""
    args = {}
    for item in text.split():
        key, value = item.split("=", 1)
        if value in ("TRUE", "FALSE"):
            args[key] = value == "TRUE"
        else:
            try:
                args[key] = int(value)
            except ValueError:
                try:
                    args[key] = float(value)
                except ValueError:
                    args[key] = value
    return args


def data_path(case):
    if not case["data"].startswith("@"):
        return fixture(case["data"])
    build = os.environ.get("TRELLIN_BUILD")
    if not build:
        pytest.skip("TRELLIN_BUILD does not name a build directory")
    return os.path.join(build, case["data"][1:])


def read_data(case, path):
    """CSV with a header (and an index where the options say so), or plain
    numbers as an array."""
    if path.endswith(".txt"):
        return numpy.loadtxt(path)
    return pandas.read_csv(path, index_col=0 if "--row-names" in case["options"] else None)


def expected(case, path, kind):
    """The program's file of a case: the fixture, or a live run of the
    program in TRELLIN_BUILD, which must then equal the fixture (else the
    fixtures are stale: tools/package-fixtures writes them again)."""
    live = None
    build = os.environ.get("TRELLIN_BUILD")
    if build:
        with tempfile.TemporaryDirectory() as out:
            options = case["options"].split()
            if "--responses" not in options:
                options.append("--coefficients")
            subprocess.run([os.path.join(build, case["program"]), path] + options +
                           ["--output-prefix", os.path.join(out, "run"), "--quiet"], check=True)
            (found,) = glob.glob(os.path.join(out, "run*." + kind))
            live = read_tsv(found)
    if case["data"].startswith("@"):
        return live
    stored = read_tsv(fixture("%s.%s" % (case["case"], kind)))
    if live is not None:
        pandas.testing.assert_frame_equal(stored, live, obj="stale fixture: run "
                                          "tools/package-fixtures")
    return stored


def as_written(table):
    """A table's columns as the program writes them: integers as they are,
    doubles with 17 significant digits (NaN as NaN)."""
    out = {}
    for col in table.columns:
        values = list(table[col])
        if table[col].dtype.kind == "f":
            out[col] = ["NaN" if math.isnan(v) else "%.17g" % v for v in values]
        else:
            out[col] = [str(v) for v in values]
    return pandas.DataFrame(out, columns=list(table.columns))
