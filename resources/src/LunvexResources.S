/* The beat tracker's network (JSON model text) and its filter-bank table (JSON). */

#include "Embed.inc"

tervan_embed tervan_resources_beat_model, TERVAN_BEAT_MODEL_FILE
tervan_embed tervan_resources_beat_filter_banks, TERVAN_BEAT_FILTER_BANKS_FILE

    /* No executable stack. */
    .section .note.GNU-stack,"",@progbits
