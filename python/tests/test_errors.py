"""Bad input and settings raise trellin.Error (a ValueError) with the
programs' message, kind and exit status."""
import numpy as np
import pandas
import pytest

import trellin
from conftest import fixture

D = pandas.read_csv(fixture("planted.csv"), index_col=0)


def with_cell(column, row, value):
    d = D.copy()
    d[column] = d[column].astype(object) if isinstance(value, str) else d[column]
    d.iloc[row, d.columns.get_loc(column)] = value
    return d


CASES = [
    (lambda: trellin.fit(with_cell("g03", 3, np.nan), "y"), "input",
     'trellin: row 4 ("s04"), column "g03": missing value NaN (dropna() drops the '
     'observations that have one)'),
    (lambda: trellin.fit(with_cell("g02", 0, "x"), "y"), "input",
     'trellin: column "g02" is not numeric (object)'),
    (lambda: trellin.fit(with_cell("g10", 1, np.inf).to_numpy(), D["y"].to_numpy()), "input",
     'trellin: row 2, column "V10": inf is not a finite number'),
    (lambda: trellin.fit(D, "yy"), "usage", 'trellin: y = "yy": no column named "yy"'),
    (lambda: trellin.fit(D, "y", maxregressors=3), "usage",
     "trellin: maxregressors: unknown option (see help(trellin.fit))"),
    (lambda: trellin.fit(D, D["y"].to_numpy()[1:]), "usage",
     "trellin: y has 29 values for 30 observations"),
    (lambda: trellin.fit(D, "y", preset="fast"), "usage",
     "trellin: --preset fast: accepted values are classic, bayes"),
    (lambda: trellin.fit(D, "y", window=1), "usage",
     "trellin: --window 1: accepted values are numbers greater than 1"),
    (lambda: trellin.fit(D, "y", starts=2.5), "usage",
     "trellin: starts 2.5: accepted values are whole numbers"),
    (lambda: trellin.fit(D, "y", interactions=True, starts=2), "usage",
     "trellin-ix: the swap pass, the window completion, the starts and the per-run stream "
     "are not offered with interactions"),
]


@pytest.mark.parametrize("call, kind, message", CASES)
def test_bad_input_gives_the_programs_error(call, kind, message):
    with pytest.raises(trellin.Error) as raised:
        call()
    assert isinstance(raised.value, ValueError)
    assert str(raised.value) == message
    assert raised.value.kind == kind
    assert raised.value.status == (2 if kind == "usage" else 1)
