"""Bayesian variable selection in linear regression for many predictors.

    import pandas, trellin
    d = pandas.read_csv("expression.csv", index_col=0)
    f = trellin.fit(d, "y")
    print(f.summary())
    f.pips.head()

``fit`` searches the models of a response over the other columns and
returns a :class:`Fit` (PIPs, retained models, model-averaged
coefficients); ``network`` makes every column the response in turn.
Both call the library the trellin programs are built on and give the
numbers the programs write, digit for digit. Failures raise
:class:`Error`, a ValueError with the programs' message.
"""

import math

import numpy as np

from . import _trellin

try:
    import pandas as _pandas
except ImportError:  # pragma: no cover - pandas is optional
    _pandas = None

__all__ = ["fit", "network", "presets", "Fit", "Error", "__version__"]
__version__ = _trellin.version


class Error(ValueError):
    """A failure of trellin: ``str(e)`` is the programs' message; ``kind``
    is "input", "usage", "out of memory", "no finite score", "output",
    "interrupted" or "internal"; ``status`` the programs' exit status."""

    def __init__(self, message, kind="usage", status=None):
        super().__init__(message)
        self.kind = kind
        self.status = status if status is not None else (2 if kind == "usage" else 1)


_OPTIONS = ("intercept", "standardize", "model_prior", "max_regressors", "window",
            "starts", "seed", "threads", "jobs", "swap_pass", "complete_window",
            "complete_max_scores", "prior_scale", "prior_degrees", "iterations",
            "replicates", "max_cycles", "stream", "scorer", "credible_sets")
_FLAGS = ("intercept", "standardize", "swap_pass", "complete_window")
_WHOLE = ("max_regressors", "starts", "seed", "threads", "jobs", "complete_max_scores",
          "iterations", "replicates", "max_cycles")


def _table(columns):
    """A pandas DataFrame of the columns (a dict, in order) where pandas is
    installed, a structured numpy array otherwise."""
    if _pandas is not None:
        return _pandas.DataFrame(columns)
    arrays = [np.asarray(v) for v in columns.values()]
    return np.rec.fromarrays(arrays, names=list(columns.keys()))


def _given(options, unknown):
    if unknown:
        raise Error("trellin: %s: unknown option (see help(trellin.fit))" % sorted(unknown)[0])
    given = {}
    for name, value in options.items():
        if value is None:
            continue
        if name in _FLAGS:
            if not isinstance(value, (bool, np.bool_)):
                raise Error("trellin: %s: accepted values are True and False" % name)
            value = bool(value)
        elif name in _WHOLE:
            if isinstance(value, (bool, np.bool_)) or not float(value).is_integer():
                raise Error("trellin: %s %s: accepted values are whole numbers" % (name, value))
            value = int(value)
        elif name in ("model_prior", "stream", "scorer"):
            if not isinstance(value, str):
                raise Error("trellin: %s: a string is needed" % name)
        else:
            value = float(value)
        given[name] = value
    return given


def _flag(value, name):
    if not isinstance(value, (bool, np.bool_)):
        raise Error("trellin: %s: accepted values are True and False" % name)
    return bool(value)


def _data_set(X, y, interactions):
    """X (and y) as the library takes them: a 2-D float array, the order of
    its columns in the data set, the names, the row names, the response
    (1-based, 0 for none) and y's values to append (or None)."""
    row_names = []
    if _pandas is not None and isinstance(X, _pandas.DataFrame):
        names = [str(c) for c in X.columns]
        for name, dtype in zip(names, X.dtypes):
            if not (np.issubdtype(dtype, np.number) or np.issubdtype(dtype, np.bool_)):
                raise Error('trellin: column "%s" is not numeric (%s)' % (name, dtype), "input")
        if not isinstance(X.index, _pandas.RangeIndex):
            row_names = [str(i) for i in X.index]
        values = X.to_numpy(dtype=float)
    else:
        values = np.asarray(X)
        if values.ndim == 1:
            values = values.reshape(-1, 1)
        if values.ndim != 2:
            raise Error("trellin: X: a 2-D array or a DataFrame is needed", "input")
        if not (np.issubdtype(values.dtype, np.number) or values.dtype == np.bool_):
            raise Error("trellin: X is not numeric (an array of %s)" % values.dtype, "input")
        values = values.astype(float, copy=False)
        names = ["V%d" % (j + 1) for j in range(values.shape[1])]
    n, p = values.shape

    def row(i):
        return 'row %d ("%s")' % (i + 1, row_names[i]) if row_names else "row %d" % (i + 1)

    def check(v, column_name):
        bad = np.argwhere(~np.isfinite(v))
        if len(bad):
            at = tuple(bad[0])
            x = float(v[at])
            what = ("missing value NaN (dropna() drops the observations that have one)"
                    if math.isnan(x) else "%r is not a finite number" % x)
            raise Error('trellin: %s, column "%s": %s' % (row(at[0]), column_name(at), what),
                        "input")

    check(values, lambda at: names[at[1]])
    order = list(range(p))
    yv = None
    if y is None:
        response = 0
    elif isinstance(y, str):
        if y not in names:
            raise Error('trellin: y = "%s": no column named "%s"' % (y, y))
        response = names.index(y) + 1
        if interactions:
            order = order[:response - 1] + order[response:] + [response - 1]
            names = [names[j] for j in order]
            response = p
    else:
        label = getattr(y, "name", None)
        label = str(label) if label is not None else "y"
        yv = np.asarray(y)
        if yv.ndim != 1 or not (np.issubdtype(yv.dtype, np.number) or yv.dtype == np.bool_):
            raise Error("trellin: y: a numeric vector or a column name of X is needed")
        if yv.shape[0] != n:
            raise Error("trellin: y has %d values for %d observations" % (yv.shape[0], n))
        yv = yv.astype(float)
        check(yv, lambda at: label)
        names = names + [label]
        response = p + 1
    return values, order, yv, names, row_names, response


class Fit:
    """The result of :func:`fit`.

    pips          the pip.tsv table: variable, name, pip, then post_mean,
                  post_sd, cond_mean (coefficients), pip_min, pip_max
                  (starts > 1) and log_bf (credible_sets), by non-increasing pip
    models        the models.tsv table: rank, log_score, log_weight,
                  weight, size, terms (names joined by "+"), best first
    sets          each model's terms, 1-based column numbers
    coefficients  term, name, pip, post_mean, post_sd, cond_mean
    credible_sets the cs.tsv table (credible_sets=LEVEL): set, signal,
                  variable, name, weight, cumulative, purity, log_bf,
                  impure; None without
    summary_facts the run's facts (cycles, settled, best model, window)
    settings      the effective settings (the preset with what was given)
    messages      the lines the programs print on standard error
    """

    def __init__(self, result, means, settings, names, preset, given, interactions):
        self.response = result["response"]
        self.response_name = result["response_name"]
        self.max_regressors = result["max_regressors"]
        self.pips = _table(result["pips"])
        models = dict(result["models"])
        self.sets = models.pop("sets")
        self.models = _table(models)
        self.coefficients = _table(result["coefficients"]) if "coefficients" in result else None
        self._coef = result.get("coefficients")
        self.credible_sets = (_table(result["credible_sets"]) if "credible_sets" in result
                              else None)
        self.size_probability = np.asarray(result.get("size_probability", []))
        self.summary_facts = result["summary"]
        self.starts = result.get("starts")
        self.messages = list(result["messages"])
        self.settings = settings
        self.names = names
        self.preset = preset
        self.given = given
        self.interactions = interactions
        self._means = np.asarray(means)

    def _run_summary(self):
        s = self.summary_facts
        n = s["models_retained"]
        fixed = lambda x, d=5: "%.*f" % (d, x)
        lines = ["trellin: response %s (column %d), maxRegressors %d: %d model%s retained"
                 % (self.response_name, self.response, self.max_regressors, n,
                    "" if n == 1 else "s"),
                 "  preset: %s%s" % (self.preset, "; given: " + ", ".join(sorted(self.given))
                                     if self.given else ""),
                 "  cycles: %d, %s: the PIPs moved %s in the last cycle (summed over the %s), "
                 "%sunder %g" % (s["cycles"], "settled" if s["settled"] else "not settled",
                                 fixed(s["last_distance"]),
                                 "main effects" if self.interactions else "variables",
                                 "" if s["settled"] else "not ", s["convergence_threshold"])]
        if n > 0:
            lines.append("  best model: %s (log score %s, weight %s)" % (
                s["best_model_name"] if s["best_model"] else "no regressors",
                fixed(s["best_log_score"]), fixed(s["best_weight"])))
        pips = self._column("pip")
        top = ["%s %s" % (name, fixed(p)) for name, p in
               zip(self._column("name")[:5], pips[:5]) if p > 0]
        lines.append("  top PIPs: " + (", ".join(top) if top else "none above 0"))
        if n > 0:
            w = "  window: the models within a factor %g of the best; " % s["window_factor"]
            b = s["beyond_window"]
            if b == 0:
                w += "the search visited no model beyond it within a factor 1e8 of the best"
            else:
                w += "%s%.1f%% of the posterior mass the search visited (%d model%s seen " \
                     "beyond the window)" % ("at most " if s["window_share_bound"] else "about ",
                                             100 * s["window_share"], b, "" if b == 1 else "s")
            lines.append(w)
        if self.starts:
            d = self.starts
            lines.append("  starts: %d, largest PIP difference between them %s%s, mean %s, "
                         "%d%% found the best model" % (
                             d["starts"], fixed(d["max_difference"]),
                             " (%s)" % d["variable_at_max"] if d["variable_at_max"] else "",
                             fixed(d["mean_difference"]), round(100 * d["best_share"])))
        return "\n".join(lines + self.messages)

    def _column(self, name, table=None):
        table = self.pips if table is None else table
        return list(table[name])

    def summary(self, top=10):
        """The run summary, the highest PIPs and the top models, as text."""
        if _pandas is not None:
            pips = self.pips.head(top).to_string(index=False)
            models = self.models.head(top).to_string(index=False)
        else:
            pips = "\n".join(str(r) for r in self.pips[:top])
            models = "\n".join(str(r) for r in self.models[:top])
        return "%s\n\nPosterior inclusion probabilities (the highest):\n%s\n\nTop models:\n%s" % (
            self._run_summary(), pips, models)

    def __repr__(self):
        return self._run_summary()

    def intercept(self):
        """The model-averaged intercept in the data's units (0 without one)."""
        if not self.settings["intercept"]:
            return 0.0
        k = self._need_coefficients("intercept")
        mu = self._means
        return float(mu[self.response - 1] -
                     sum(b * mu[t - 1] for t, b in zip(k["term"], k["post_mean"])))

    def _need_coefficients(self, what):
        if self._coef is None:
            raise Error("trellin: %s needs a fit with coefficients=True" % what)
        return self._coef

    def predict(self, X_new):
        """The model-averaged prediction for the rows of X_new: a DataFrame
        with the candidates' names, or an array of the candidates in the
        fit's order."""
        k = self._need_coefficients("predict")
        if self.interactions:
            raise Error("trellin: predict takes fits of main effects only (interactions=False)")
        terms = [(name, b) for name, b in zip(k["name"], k["post_mean"]) if b != 0]
        if _pandas is not None and isinstance(X_new, _pandas.DataFrame):
            missing = [name for name, _ in terms if name not in X_new.columns]
            if missing:
                raise Error('trellin: predict: X_new has no column "%s"' % missing[0])
            x = X_new[[name for name, _ in terms]].to_numpy(dtype=float)
        else:
            x = np.asarray(X_new, dtype=float)
            if x.ndim == 1:
                x = x.reshape(1, -1)
            candidates = [nm for j, nm in enumerate(self.names) if j + 1 != self.response]
            if x.shape[1] != len(candidates):
                raise Error("trellin: predict: X_new has %d columns for %d candidates"
                            % (x.shape[1], len(candidates)))
            x = x[:, [candidates.index(name) for name, _ in terms]]
        beta = np.array([b for _, b in terms], dtype=float)
        return x @ beta + self.intercept()


def _fail(res):
    raise Error(res["message"], res["kind"], res["status"])


def fit(X, y, *, preset="bayes", intercept=None, standardize=None, model_prior=None,
        max_regressors=None, window=None, starts=None, seed=None, threads=None,
        interactions=False, bounded=True, swap_pass=None, complete_window=None,
        complete_max_scores=None, prior_scale=None, prior_degrees=None, iterations=None,
        replicates=None, max_cycles=None, jobs=None, stream=None, scorer=None,
        credible_sets=None, coefficients=True, verbose=False, **unknown):
    """Fits response y on the other columns of X.

    X             a 2-D numpy array or a pandas DataFrame (column names kept;
                  a DataFrame's index, unless a RangeIndex, names the rows)
    y             a column name of X, or a vector of the response's values
    preset        "bayes" (intercept, standardize, the beta-binomial model
                  prior, a window of 1000, the swap pass and four starts;
                  with interactions the first three) or "classic" (the
                  programs' defaults); an argument given overrides it
    intercept, standardize, model_prior ("uniform", "binomial:P",
    "beta-binomial[:A,B]"), max_regressors (observations - 1), window (the
    preset's: 1000 under "bayes", 10 with interactions or "classic"),
    starts, seed (7777777), threads (0: every processor), swap_pass,
    complete_window, complete_max_scores, prior_scale (a, 1),
    prior_degrees (delta, 2), iterations (25), replicates (4), max_cycles
    (0: until settled), jobs, stream ("shared", "per-run"), scorer
    ("fast", "reference"), credible_sets (a level, 0.95 say: the credible
    sets of the best model's members and the pips' log_bf column): the
    programs' options of the same names
    interactions  True: main effects and their pairwise interactions under
                  the hierarchy rule (the response goes last)
    bounded       False: no bound on the retained models and convergence
                  at 0.05 (the unbounded programs)
    coefficients  model-averaged coefficients (needed by predict)
    verbose       the progress lines on sys.stdout, notes on sys.stderr

    Returns a :class:`Fit`. Raises :class:`Error` on bad input or
    settings, KeyboardInterrupt when interrupted (Ctrl-C).
    """
    options = {k: v for k, v in locals().items() if k in _OPTIONS}
    given = _given(options, unknown)
    given["coefficients"] = _flag(coefficients, "coefficients")
    interactions = _flag(interactions, "interactions")
    values, order, yv, names, row_names, response = _data_set(X, y, interactions)
    res = _trellin.fit(values, order, yv, names, row_names, response, str(preset),
                       interactions, _flag(bounded, "bounded"), given,
                       _flag(verbose, "verbose"))
    if not res["ok"]:
        _fail(res)
    del given["coefficients"]
    return Fit(res["result"], res["means"], res["settings"], names, preset, given,
               interactions)


def network(X, *, responses=None, min_pip=0.0, preset="bayes", jobs=1, stream="per-run",
            bounded=True, verbose=False, **options):
    """Every column of X (or those of responses: names or 1-based numbers)
    as the response in turn, on the other columns: the edges as the
    programs' network file lists them (the variables' lines of every run,
    PIP 0.001 or more, at least min_pip as written with five decimals).
    Named data (a DataFrame): response_name, variable_name, pip, response,
    variable (column numbers), by decreasing PIP, then response, size and
    variable; an array: response, variable, pip, by response, size,
    decreasing PIP and variable; a max_regressors column when the runs
    differ in it. The pip column keeps its digits. The other arguments are
    those of :func:`fit`; jobs runs go at once (per-run streams, so that
    the edges of a response do not depend on the other responses)."""
    known = {k: options.pop(k) for k in list(options) if k in _OPTIONS}
    known.update(jobs=jobs, stream=stream)
    given = _given(known, options)
    named = _pandas is not None and isinstance(X, _pandas.DataFrame)
    values, order, _, names, row_names, _ = _data_set(X, None, False)
    p = len(names)
    if responses is None:
        runs = list(range(1, p + 1))
    else:
        runs = []
        for r in responses:
            if isinstance(r, str):
                if r not in names:
                    raise Error('trellin: responses: no column named "%s"' % r)
                runs.append(names.index(r) + 1)
            elif isinstance(r, (int, np.integer)) and 1 <= r <= p:
                runs.append(int(r))
            else:
                raise Error("trellin: responses: accepted values are column names or numbers "
                            "from 1 to %d" % p)
        runs = sorted(set(runs))
    res = _trellin.network(values, order, names, row_names, runs, str(preset),
                           _flag(bounded, "bounded"), given, _flag(verbose, "verbose"))
    if not res["ok"]:
        _fail(res)
    e = res["edges"]
    written = [float("%.5f" % v) for v in e["pip"]]
    keep = [i for i, v in enumerate(e["pip"]) if v >= 0.001 and written[i] >= min_pip]
    if named:
        keep.sort(key=lambda i: (-written[i], e["response"][i], e["max_regressors"][i],
                                 e["variable"][i]))
        columns = {"response_name": [names[e["response"][i] - 1] for i in keep],
                   "variable_name": [names[e["variable"][i] - 1] for i in keep]}
    else:
        keep.sort(key=lambda i: (e["response"][i], e["max_regressors"][i], -written[i],
                                 e["variable"][i]))
        columns = {}
    columns["pip"] = [e["pip"][i] for i in keep]
    columns["response"] = [e["response"][i] for i in keep]
    columns["variable"] = [e["variable"][i] for i in keep]
    if not named:
        columns = {k: columns[k] for k in ("response", "variable", "pip")}
    if len(set(e["max_regressors"])) > 1:
        columns["max_regressors"] = [e["max_regressors"][i] for i in keep]
    return _table(columns)


def presets():
    """The presets by name, with the programs' options each sets."""
    return dict(_trellin.presets())
