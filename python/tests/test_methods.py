"""coefficients and predict against the posterior means computed here from
the retained models' weights (each model's mean (Z'Z + aI)^-1 Z'y on the
columns as the options transform them, a = 1); summary and repr."""
import numpy as np
import pandas
import pytest

import trellin
from conftest import fixture

D = pandas.read_csv(fixture("planted.csv"), index_col=0)


def averaged(fit, centre, scale):
    X = D.drop(columns="y").to_numpy()
    y = D["y"].to_numpy()
    mx = X.mean(axis=0) if centre else np.zeros(X.shape[1])
    my = y.mean() if centre else 0.0
    sx = X.std(axis=0) if scale else np.ones(X.shape[1])
    sy = y.std() if scale else 1.0
    Z = (X - mx) / sx
    u = (y - my) / sy
    beta = np.zeros(X.shape[1])
    for weight, terms in zip(fit.models.weight, fit.sets):
        s = np.array(terms, dtype=int) - 1
        if len(s) == 0:
            continue
        Zs = Z[:, s]
        b = np.linalg.solve(Zs.T @ Zs + np.eye(len(s)), Zs.T @ u)
        beta[s] += weight * b * sy / sx[s]
    return beta, my - beta @ mx


@pytest.mark.parametrize("preset, centre, scale", [("classic", False, False),
                                                   ("bayes", True, True)])
def test_coefficients_and_predict_are_the_model_averages(preset, centre, scale):
    fit = trellin.fit(D, "y", preset=preset)
    beta, intercept = averaged(fit, centre, scale)
    k = fit.coefficients.set_index("name").loc[D.columns[:-1]]
    np.testing.assert_allclose(k.post_mean, beta, rtol=1e-10, atol=1e-12)
    assert fit.intercept() == pytest.approx(intercept, rel=1e-10, abs=1e-12)
    want = D.drop(columns="y").to_numpy()[:6] @ beta + intercept
    np.testing.assert_allclose(fit.predict(D.iloc[:6]), want, rtol=1e-10)
    np.testing.assert_allclose(fit.predict(D.drop(columns="y").to_numpy()[:6]), want, rtol=1e-10)


def test_summary_and_repr_show_the_run():
    fit = trellin.fit(D, "y", preset="classic")
    lines = repr(fit).splitlines()
    assert lines[0] == ("trellin: response y (column 41), maxRegressors 29: %d models retained"
                        % len(fit.models))
    assert lines[3].startswith("  best model: %s (log score "
                               % fit.models.terms[0].replace("+", " + "))
    text = fit.summary()
    assert text.startswith(repr(fit))
    assert fit.models.terms[0] in text
