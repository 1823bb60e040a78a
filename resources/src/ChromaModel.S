/* The chroma network's model text (JSON). */

#include "Embed.inc"

tervan_embed tervan_resources_chroma_model, TERVAN_CHROMA_MODEL_FILE

    /* No executable stack. */
    .section .note.GNU-stack,"",@progbits
