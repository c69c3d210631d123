// The paged client store.
import { createPagedStore } from '@/stores/pagedStore';
import type {
  ClientDTO, ClientEntity, ClientTableRequest, ClientType,
} from '@/api/records';
import { clientApi } from '@/features/clients/clientApi';

export const useClientStore = createPagedStore<ClientEntity, ClientDTO, ClientTableRequest>(
  { sortField: 'Name', sortOrder: 'Asc' },
  { list: clientApi.getClients, save: clientApi.saveClient, remove: clientApi.deleteClient },
);
/** The client list's filters: the search in the name, the type, and whether a tax code is set
 *  ("not_null") or not ("is_null"). */
export function clientFilters(search: string, type: ClientType | null, tax: 'with' | 'without' | null) {
  return {
    id: null,
    device_id: null,
    name: search.trim() === '' ? null : search.trim(),
    name_short: null,
    client_type: type,
    document_code: null,
    address: null,
    tax_code: tax === 'with' ? 'not_null' : tax === 'without' ? 'is_null' : null,
  };
}
