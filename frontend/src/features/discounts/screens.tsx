// The discount screen: the list of discount rules, their filters, deletion, and the form that
// builds a rule, describes it in words and shows a worked example priced by the core.
export { DiscountPage } from '@/features/discounts/DiscountPage';
