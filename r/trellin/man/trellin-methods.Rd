\name{print.trellin}
\alias{print.trellin}
\alias{summary.trellin}
\alias{print.summary.trellin}
\alias{coef.trellin}
\alias{predict.trellin}
\alias{plot.trellin}
\alias{as.data.frame.trellin}
\title{Methods for trellin fits}
\description{
\code{print} shows the run summary the programs print; \code{summary} the
PIP table with the top models; \code{coef} the model-averaged posterior
means and standard deviations; \code{predict} the model-averaged
prediction for new rows; \code{plot} the PIPs or the image of the top
models; \code{as.data.frame} the PIP table.
}
\usage{
\method{print}{trellin}(x, ...)
\method{summary}{trellin}(object, top = 10, ...)
\method{print}{summary.trellin}(x, top = 10, ...)
\method{coef}{trellin}(object, order.by.pip = TRUE, include.constant = FALSE, ...)
\method{predict}{trellin}(object, newdata, ...)
\method{plot}{trellin}(x, which = c("pips", "models"), top = 30, ...)
\method{as.data.frame}{trellin}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{x, object}{a fit of \code{\link{trellin}} (for
    \code{print.summary.trellin}, its summary).}
  \item{top}{the models (\code{summary}), the rows printed, or the
    variables plotted.}
  \item{order.by.pip}{rows by non-increasing PIP (else by column).}
  \item{include.constant}{add the model-averaged intercept, in the data's
    units (0 without \code{intercept}).}
  \item{newdata}{a matrix or data frame with the candidates' columns by
    name (or, without names, every candidate in the fit's order).}
  \item{which}{\code{"pips"}: the top PIPs as bars; \code{"models"}: the
    top models as columns as wide as their posterior weights, the
    variables they hold shaded.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}.}
  \item{\dots}{passed on to the printing or plotting function.}
}
\value{
\code{summary}: a data frame with the columns of \file{pip.tsv}
(\code{variable}, \code{name}, \code{pip}, and the coefficient and range
columns when present) in its order, the top models as its attribute
\code{models}. \code{coef}: a matrix, a row per candidate, with columns
\code{PIP}, \code{Post Mean} and \code{Post SD} (the posterior mean and
standard deviation averaged over the models, a model without the variable
counting 0, as the BMS package reports them), \code{Cond.Mean} (the mean
given inclusion) and \code{Idx} (the column number). \code{predict}: a
vector, the intercept plus the rows times the posterior means (fits with
\code{interactions = TRUE} are refused). \code{as.data.frame}: the PIP
table.
}
\examples{
set.seed(1)
X <- matrix(rnorm(30 * 20), 30, dimnames = list(NULL, sprintf("g\%02d", 1:20)))
y <- 2 * X[, 5] - 1.5 * X[, 17] + rnorm(30)
fit <- trellin(X, y)
print(fit)
summary(fit)
coef(fit, include.constant = TRUE)[1:3, ]
predict(fit, X[1:3, ])
plot(fit)
plot(fit, "models")
}
