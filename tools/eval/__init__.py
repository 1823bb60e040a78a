"""Evaluation of the chord analysis against generated, labelled songs."""
