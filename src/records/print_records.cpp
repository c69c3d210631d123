#include "records/print_records.hpp"

// Each record of print_records.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PrintReceiptDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PrintToXprinterDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PrintEscposToSystemPrinterDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PrintToNamedPrinterDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PrintReceiptByOrderDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PrintPdfReceiptDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PrintProductLabelDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::TestImagePrintDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::TestUsbImagePrintDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PrintResult);
