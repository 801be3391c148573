/* The two grey cloud pictures as read-only data, included byte for byte from the generator. */
    .section .rodata
    .balign 16
    .global cloud_image_a
    .type cloud_image_a, @object
    .size cloud_image_a, 128 * 128
cloud_image_a:
    .incbin "cloud_image_a.bin"

    .balign 16
    .global cloud_image_b
    .type cloud_image_b, @object
    .size cloud_image_b, 64 * 64
cloud_image_b:
    .incbin "cloud_image_b.bin"

    .section .note.GNU-stack,"",@progbits
