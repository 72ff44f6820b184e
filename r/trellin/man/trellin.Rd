\name{trellin}
\alias{trellin}
\title{Bayesian variable selection in linear regression}
\description{
Searches the linear regressions of a response on subsets of the other
columns by the hybrid stochastic search of the trellin programs, scores
every model by its exact marginal likelihood under a conjugate Gaussian
prior, keeps the models within a factor \code{window} of the best, and
returns their weights, the posterior inclusion probabilities (PIPs) and
model-averaged coefficients. The numbers are those the programs write in
\file{pip.tsv} and \file{models.tsv} on the same data and settings, digit
for digit.
}
\usage{
trellin(X, y, preset = "bayes", intercept, standardize, model_prior,
        max_regressors, window, starts, seed, threads,
        interactions = FALSE, bounded = TRUE, swap_pass, complete_window,
        prior_scale, prior_degrees, iterations, replicates, max_cycles,
        credible_sets, coefficients = TRUE, verbose = FALSE, ...)
}
\arguments{
  \item{X}{a numeric matrix or data frame, observations in rows; its column
    names name the variables (\code{V1}, \code{V2}, \ldots when it has
    none), and a data frame's row names the observations.}
  \item{y}{the response: a column name of \code{X} (the other columns are
    the candidates), or a numeric vector with one value per row (every
    column of \code{X} is a candidate).}
  \item{preset}{\code{"bayes"} (the default): an intercept, every column
    standardized, the beta-binomial model prior, a window of 1000, the swap
    pass and four starts (with \code{interactions = TRUE} the first three
    only); or
    \code{"classic"}: the programs' defaults (no intercept, the columns as
    they are, the uniform model prior, one search). An argument given
    explicitly overrides the preset, as an option after
    \option{--preset} does on the command line.}
  \item{intercept}{a flat prior on an intercept, integrated out exactly
    (every column centred).}
  \item{standardize}{every column, the response included, scaled to unit
    population variance.}
  \item{model_prior}{the prior over the models: \code{"uniform"},
    \code{"binomial:P"} (0 < P < 1) or \code{"beta-binomial"}
    (\code{"beta-binomial:A,B"}).}
  \item{max_regressors}{the largest model size searched; by default the
    observations less one.}
  \item{window}{keep the models whose posterior probability lies within this
    factor of the best (a number above 1; the preset's: 1000 under
    \code{"bayes"}, 10 with \code{interactions = TRUE} or under
    \code{"classic"}).}
  \item{starts}{independent searches from different streams, merged (1 to
    100000).}
  \item{seed}{the seed of the random stream (7777777).}
  \item{threads}{the threads of a search's full sweeps; 0, the default,
    uses the processors.}
  \item{interactions}{\code{TRUE}: the candidates are the main effects and
    their pairwise interactions and squares under the hierarchy rule (an
    interaction enters only with both its main effects), as
    \command{trellin-ix}.}
  \item{bounded}{\code{FALSE}: no bound on the retained models, and
    convergence when the PIPs move less than 0.05 (the unbounded
    programs); \code{TRUE}: at most a million models (a hundred thousand
    with interactions), convergence under 0.01.}
  \item{swap_pass}{after the search, climb from the best model by swaps.}
  \item{complete_window}{after the search, score the neighbours of the
    window's models until the window is complete.}
  \item{prior_scale}{the prior scale \eqn{a} of the coefficients
    (\eqn{\beta \mid \sigma^2 \sim N(0, \sigma^2/a\,I)}; 1).}
  \item{prior_degrees}{the degrees \eqn{\delta} of the prior of
    \eqn{\sigma^2} (2).}
  \item{iterations}{the iterations of each chain (25).}
  \item{replicates}{the chains of each cycle (4).}
  \item{max_cycles}{stop after this many cycles; 0, the default, cycles
    until the PIPs settle.}
  \item{credible_sets}{a level between 0 and 1 (0.95 say): for each member
    of the best model, the smallest set of the variables that can take its
    place whose weights reach it (\code{credible_sets} of the result), and
    every variable's log Bayes factor against the best model (the
    \code{log_bf} column of \code{pips}); not with interactions.}
  \item{coefficients}{compute the model-averaged coefficients and the model
    size posterior (\code{coef} and \code{predict} need them).}
  \item{verbose}{show the programs' progress lines and notes on the
    console.}
  \item{\dots}{further options of the library by their names:
    \code{jobs}, \code{complete_max_scores}, \code{stream}
    (\code{"shared"} or \code{"per-run"}), \code{scorer} (\code{"fast"}
    or \code{"reference"}). Any other name is refused.}
}
\value{
An object of class \code{"trellin"}, a list with
  \item{pips}{a data frame with the columns of \file{pip.tsv}, in its
    order: \code{variable} (the column number), \code{name}, \code{pip},
    then \code{post_mean}, \code{post_sd}, \code{cond_mean} (with
    \code{coefficients}), \code{pip_min}, \code{pip_max} (with more than
    one start) and \code{log_bf} (with \code{credible_sets}), by
    non-increasing PIP.}
  \item{models}{a data frame with the columns of \file{models.tsv}:
    \code{rank}, \code{log_score}, \code{log_weight}, \code{weight},
    \code{size}, \code{terms} (the names joined by \code{+}), best first.}
  \item{sets}{the models' terms as column numbers, a list.}
  \item{coefficients}{a data frame (\code{term}, \code{name}, \code{pip},
    \code{post_mean}, \code{post_sd}, \code{cond_mean}) in the data's units,
    and \code{size_probability}, the posterior of the model size.}
  \item{credible_sets}{with \code{credible_sets}: a data frame with the
    columns of \file{cs.tsv} (\code{set}, \code{signal}, \code{variable},
    \code{name}, \code{weight}, \code{cumulative}, \code{purity},
    \code{log_bf}, \code{impure}), a row per member of a set.}
  \item{summary}{the run's facts (cycles, settled, the best model, the
    window's share of the visited posterior mass, the summary file's rows
    as \code{table}).}
  \item{settings}{the effective settings; \code{messages}, the lines the
    programs print on standard error; \code{starts}, the agreement of the
    starts.}
Failures are errors of class \code{trellin_error} with the programs'
message and fields \code{kind} (\code{"input"}, \code{"usage"},
\code{"out of memory"}, \code{"no finite score"}, \code{"internal"}) and
\code{status} (the programs' exit status). An interrupt (Ctrl-C) stops the
search at the end of its cycle and signals an \code{interrupt}
condition; the session goes on.
}
\seealso{\code{\link{print.trellin}} and the other methods,
  \code{\link{trellin_network}}, \code{\link{trellin_presets}}.}
\examples{
set.seed(1)
X <- matrix(rnorm(30 * 50), 30, dimnames = list(NULL, sprintf("g\%02d", 1:50)))
y <- 2 * X[, 5] - 1.5 * X[, 17] + rnorm(30)
fit <- trellin(X, y)
fit
head(summary(fit))
coef(fit)[1:3, ]
}
\keyword{models}
\keyword{regression}
