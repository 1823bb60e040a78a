/* The chroma network's model text (JSON), embedded whole and followed by a zero byte so that it
   can also be read as a C string. Its length is computed by the assembler, so the size is
   constant data and needs no initialisation at start-up. */

    .section .rodata.tervan_resources_chroma_model,"a",@progbits
    .balign 16
    .globl tervan_resources_chroma_model
    .hidden tervan_resources_chroma_model
    .type tervan_resources_chroma_model,@object
tervan_resources_chroma_model:
    .incbin TERVAN_CHROMA_MODEL_FILE
.Lchroma_model_end:
    .byte 0
    .size tervan_resources_chroma_model, . - tervan_resources_chroma_model

    .balign 8
    .globl tervan_resources_chroma_model_size
    .hidden tervan_resources_chroma_model_size
    .type tervan_resources_chroma_model_size,@object
tervan_resources_chroma_model_size:
    .quad .Lchroma_model_end - tervan_resources_chroma_model
    .size tervan_resources_chroma_model_size, 8

    /* No executable stack. */
    .section .note.GNU-stack,"",@progbits
