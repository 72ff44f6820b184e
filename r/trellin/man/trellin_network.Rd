\name{trellin_network}
\alias{trellin_network}
\title{Every column as the response: a dependency network}
\description{
Fits every column of \code{X} (or those of \code{responses}) on the other
columns, and returns the edges response - variable with their PIPs as
the programs' network file (\command{trellin FILE --responses all
--stream per-run}) lists them: every variable with a PIP of 0.001 or more
in a run.
}
\usage{
trellin_network(X, preset = "bayes", responses = NULL, min_pip = 0,
                intercept, standardize, model_prior, max_regressors, window,
                starts, seed, threads, jobs = 1, stream = "per-run",
                bounded = TRUE, swap_pass, complete_window, prior_scale,
                prior_degrees, iterations, replicates, max_cycles,
                verbose = FALSE, ...)
}
\arguments{
  \item{X}{a numeric matrix or data frame, as for \code{\link{trellin}}.}
  \item{responses}{column names or numbers; all by default.}
  \item{min_pip}{the smallest PIP of an edge as the file writes it (five
    decimals), as \option{--min-pip}.}
  \item{jobs}{fits run at once, on threads.}
  \item{stream}{\code{"per-run"} (the default): each response draws from a
    stream of its own, so its edges do not depend on the other responses
    or on \code{jobs}; \code{"shared"}: one stream continued from response
    to response, as the programs' default.}
  \item{preset, intercept, standardize, model_prior, max_regressors,
    window, starts, seed, threads, bounded, swap_pass, complete_window,
    prior_scale, prior_degrees, iterations, replicates, max_cycles,
    verbose, \dots}{as for \code{\link{trellin}}.}
}
\value{
A data frame of edges, the network file's columns in its order. With
column names (a data frame, a named matrix): \code{response_name},
\code{variable_name}, \code{pip}, \code{response}, \code{variable} (the
column numbers), by decreasing PIP (as written; equal ones by response,
then variable). Without: \code{response}, \code{variable}, \code{pip}, by
response, then decreasing PIP. The \code{pip} column keeps every digit.
}
\examples{
set.seed(2)
X <- matrix(rnorm(24 * 6), 24, dimnames = list(NULL, paste0("n", 1:6)))
X[, 2] <- X[, 2] + 0.9 * X[, 1]
trellin_network(X, max_regressors = 3)
}
