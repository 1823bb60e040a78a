"""Training of the chroma network on generated, labelled songs."""
