\name{trellin-package}
\alias{trellin-package}
\docType{package}
\title{trellin: Bayesian variable selection for many predictors}
\description{
\code{\link{trellin}} fits one response, \code{\link{trellin_network}}
every column in turn. The package compiles the library that the trellin
command-line programs are built on, and gives their numbers.
}
\keyword{package}
