"""A fit gives the program's pip.tsv, models.tsv and cs.tsv, digit for
digit, and trellin.network its network.tsv, for each case of the shared
cases."""
import numpy as np
import pandas
import pytest

import trellin
from conftest import arguments, as_written, cases, data_path, expected, fixture, read_data


@pytest.mark.parametrize("case", cases(), ids=lambda c: c["case"])
def test_case_gives_the_programs_files(case):
    path = data_path(case)
    d = read_data(case, path)
    args = arguments(case["arguments"])
    if case["case"].startswith("network"):
        edges = trellin.network(d, **args)
        edges["pip"] = ["%.5f" % p for p in edges.pip]
        pandas.testing.assert_frame_equal(as_written(edges), expected(case, path, "network.tsv"))
        return
    fit = trellin.fit(d, case["response"], **args)
    pandas.testing.assert_frame_equal(as_written(fit.pips), expected(case, path, "pip.tsv"))
    pandas.testing.assert_frame_equal(as_written(fit.models), expected(case, path, "models.tsv"))
    if "--credible-sets" in case["options"]:
        pandas.testing.assert_frame_equal(as_written(fit.credible_sets),
                                          expected(case, path, "cs.tsv"))
    else:
        assert fit.credible_sets is None


def test_arrays_and_vectors_give_the_same_fit_as_a_column_name():
    d = pandas.read_csv(fixture("planted.csv"), index_col=0)
    by_name = trellin.fit(d, "y", preset="classic")
    X = d.drop(columns="y")
    by_vector = trellin.fit(X, d["y"], preset="classic")
    pandas.testing.assert_frame_equal(by_vector.pips, by_name.pips)
    pandas.testing.assert_frame_equal(by_vector.models, by_name.models)
    # A C-ordered array without names: the same numbers, default names.
    plain = trellin.fit(np.ascontiguousarray(X.to_numpy()), d["y"].to_numpy(), preset="classic")
    assert list(plain.pips.pip) == list(by_name.pips.pip)
    assert list(plain.pips.name) == ["V%d" % v for v in by_name.pips.variable]


def test_without_pandas_the_tables_are_structured_arrays(monkeypatch):
    d = pandas.read_csv(fixture("planted.csv"), index_col=0)
    X, y = d.drop(columns="y").to_numpy(), d["y"].to_numpy()
    want = trellin.fit(X, y)
    monkeypatch.setattr(trellin, "_pandas", None)
    fit = trellin.fit(X, y)
    assert isinstance(fit.pips, np.ndarray)
    assert fit.pips.dtype.names == tuple(want.pips.columns)
    assert list(fit.pips["pip"]) == list(want.pips.pip)
    assert list(fit.models["terms"]) == list(want.models.terms)
