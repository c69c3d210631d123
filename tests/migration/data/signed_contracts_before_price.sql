PRAGMA foreign_keys=OFF;
BEGIN TRANSACTION;
CREATE TABLE IF NOT EXISTS "seaql_migrations" ( "version" varchar NOT NULL PRIMARY KEY, "applied_at" bigint NOT NULL );
INSERT INTO seaql_migrations VALUES('m20220101_000001_create_table_cameras',1798660752);
INSERT INTO seaql_migrations VALUES('m20220101_000002_create_table_cards',1798660752);
INSERT INTO seaql_migrations VALUES('m20220101_000003_create_table_limits',1798660752);
INSERT INTO seaql_migrations VALUES('m20220101_000004_create_table_clients',1798660752);
INSERT INTO seaql_migrations VALUES('m20220101_000006_create_table_contracts',1798660752);
INSERT INTO seaql_migrations VALUES('m20220101_000010_create_table_dispenser_ports',1798660752);
INSERT INTO seaql_migrations VALUES('m20220101_000011_create_table_dispensers',1798660752);
INSERT INTO seaql_migrations VALUES('m20220101_000013_create_table_marks',1798660752);
INSERT INTO seaql_migrations VALUES('m20220101_000014_create_table_nozzles',1798660752);
INSERT INTO seaql_migrations VALUES('m20220101_000016_create_table_orders',1798660752);
INSERT INTO seaql_migrations VALUES('m20220101_000019_create_table_products',1798660752);
INSERT INTO seaql_migrations VALUES('m20220101_000021_create_table_shifts',1798660752);
INSERT INTO seaql_migrations VALUES('m20220101_000024_create_table_tanks',1798660752);
INSERT INTO seaql_migrations VALUES('m20220101_000025_create_table_units',1798660752);
INSERT INTO seaql_migrations VALUES('m20220101_000027_create_table_users',1798660752);
INSERT INTO seaql_migrations VALUES('m20250209_000001_create_table_taxes',1798660752);
INSERT INTO seaql_migrations VALUES('m20250210_000001_create_device_config',1798660752);
INSERT INTO seaql_migrations VALUES('m20250908_000001_add_performance_indexes',1798660752);
INSERT INTO seaql_migrations VALUES('m20251021_000001_add_company_phone',1798660752);
INSERT INTO seaql_migrations VALUES('m20251024_000001_fix_discount_to_product_fk',1798660752);
INSERT INTO seaql_migrations VALUES('m20251024_000002_add_logo_path',1798660752);
INSERT INTO seaql_migrations VALUES('m20260115_000001_add_label_template',1798660752);
INSERT INTO seaql_migrations VALUES('m20250125_091920_seed',1798660752);
INSERT INTO seaql_migrations VALUES('m20260121_093646_add_proguct_image',1798660752);
INSERT INTO seaql_migrations VALUES('m20260130_000001_add_missing_performance_indexes',1798660752);
INSERT INTO seaql_migrations VALUES('m20260214_000001_add_csms_fields',1798660752);
INSERT INTO seaql_migrations VALUES('m20260215_000001_add_ev_charger_fields',1798660752);
INSERT INTO seaql_migrations VALUES('m20260215_000002_seed_ev_product',1798660752);
INSERT INTO seaql_migrations VALUES('m20260215_000003_make_port_tank_nullable',1798660752);
INSERT INTO seaql_migrations VALUES('m20260223_000001_update_ev_product_type',1798660752);
INSERT INTO seaql_migrations VALUES('m20260227_000001_fix_nozzle_address_unique',1798660752);
INSERT INTO seaql_migrations VALUES('m20260227_000002_add_soc_start',1798660752);
INSERT INTO seaql_migrations VALUES('m20260314_000001_create_sync_tables',1798660752);
INSERT INTO seaql_migrations VALUES('m20260325_000001_add_company_department_ids',1798660752);
INSERT INTO seaql_migrations VALUES('m20260402_000001_add_order_comment',1798660752);
INSERT INTO seaql_migrations VALUES('m20260424_000001_regen_seed_uuids',1798660752);
INSERT INTO seaql_migrations VALUES('m20260424_100000_add_base_url',1798660752);
INSERT INTO seaql_migrations VALUES('m20260514_000001_create_department_product_cache',1798660752);
INSERT INTO seaql_migrations VALUES('m20260520_000001_fix_shift_user_fks',1798660752);
INSERT INTO seaql_migrations VALUES('m20260521_000001_fix_fk_product_ids',1798660752);
INSERT INTO seaql_migrations VALUES('m20260604_000001_card_billing',1798660752);
INSERT INTO seaql_migrations VALUES('m20260604_000003_card_car_binding',1798660752);
INSERT INTO seaql_migrations VALUES('m20260608_000001_add_limit_period_type',1798660752);
INSERT INTO seaql_migrations VALUES('m20260609_000001_contract_billing_v2',1798660752);
INSERT INTO seaql_migrations VALUES('m20260610_000001_contract_amount_limit',1798660752);
INSERT INTO seaql_migrations VALUES('m20260610_000002_contract_limit_spent',1798660752);
INSERT INTO seaql_migrations VALUES('m20260610_000003_fueling_order_unit_price',1798660752);
INSERT INTO seaql_migrations VALUES('m20260610_000004_contract_status',1798660752);
INSERT INTO seaql_migrations VALUES('m20260610_000005_contract_payments',1798660752);
INSERT INTO seaql_migrations VALUES('m20260610_000006_contract_price',1798660752);
INSERT INTO seaql_migrations VALUES('m20260703_000001_settlement_journal',1798660752);
INSERT INTO seaql_migrations VALUES('m20260730_000001_nozzle_no',1798660752);
INSERT INTO seaql_migrations VALUES('m20260826_000001_reassign_managed_nozzle_addresses',1798660752);
INSERT INTO seaql_migrations VALUES('m20260826_000002_nozzle_address_globally_unique',1798660752);
INSERT INTO seaql_migrations VALUES('m20260827_000001_dispenser_decimals',1798660752);
INSERT INTO seaql_migrations VALUES('m20260829_000001_nozzle_address_unique_per_port',1798660752);
INSERT INTO seaql_migrations VALUES('m20260829_000002_backfill_sanki_nozzle_no',1798660752);
INSERT INTO seaql_migrations VALUES('m20260829_000003_nozzle_address_unique_ignores_deleted',1798660752);
INSERT INTO seaql_migrations VALUES('m20260829_000004_sanki_address_is_the_nozzle_number',1798660752);
INSERT INTO seaql_migrations VALUES('m20260831_000001_drop_dispenser_decimals',1798660752);
INSERT INTO seaql_migrations VALUES('m20260915_000001_discount_order_types',1798660752);
INSERT INTO seaql_migrations VALUES('m20260915_000002_pending_discount_link_push',1798660752);
INSERT INTO seaql_migrations VALUES('m20260915_000003_discount_only_above_bound',1798660752);
INSERT INTO seaql_migrations VALUES('m20260916_000001_order_item_discount_shape',1798660752);
INSERT INTO seaql_migrations VALUES('m20260916_000002_repair_empty_contract_stamps',1798660752);
INSERT INTO seaql_migrations VALUES('m20260916_000003_pending_contract_children_push',1798660752);
INSERT INTO seaql_migrations VALUES('m20260917_000001_dispenser_max_single_volume',1798660752);
INSERT INTO seaql_migrations VALUES('m20260917_000002_backfill_dispenser_max_single_volume',1798660752);
INSERT INTO seaql_migrations VALUES('m20261030_000001_pending_order_children_push',1798660752);
INSERT INTO seaql_migrations VALUES('m20261103_000001_pending_payments_push',1798660752);
INSERT INTO seaql_migrations VALUES('m20261106_000001_income_received_and_settings',1798660752);
INSERT INTO seaql_migrations VALUES('m20261109_000001_integration',1798660752);
INSERT INTO seaql_migrations VALUES('m20261117_000001_product_merged_into',1798660752);
INSERT INTO seaql_migrations VALUES('m20261119_000001_integration_v1_1',1798660752);
INSERT INTO seaql_migrations VALUES('m20261120_000001_integration_shift_backfill',1798660752);
INSERT INTO seaql_migrations VALUES('m20261217_000001_order_effective_date_index',1798660752);
INSERT INTO seaql_migrations VALUES('m20261218_000001_fueling_order_arming',1798660752);
INSERT INTO seaql_migrations VALUES('m20261219_000001_paged_list_indexes',1798660752);
INSERT INTO seaql_migrations VALUES('m20261220_000001_fueling_arming_nozzle_index',1798660752);
INSERT INTO seaql_migrations VALUES('m20261221_000001_catalogue_stamp',1798660752);
INSERT INTO seaql_migrations VALUES('m20261223_000001_bar_code_unique_when_set',1798660752);
INSERT INTO seaql_migrations VALUES('m20261224_000001_seal_url_credentials',1798660752);
INSERT INTO seaql_migrations VALUES('m20261224_000002_report_indexes',1798660752);
INSERT INTO seaql_migrations VALUES('m20261225_000001_nozzle_first_reading',1798660752);
INSERT INTO seaql_migrations VALUES('m20261228_000004_recovered_pour_orders',1798660752);
INSERT INTO seaql_migrations VALUES('m20261228_000005_ev_charge_holds',1798660752);
INSERT INTO seaql_migrations VALUES('m20261229_000001_nozzle_totaliser_readings',1798660752);
INSERT INTO seaql_migrations VALUES('m20261229_000002_products_article_unique_when_set',1798660752);
INSERT INTO seaql_migrations VALUES('m20261229_000003_products_live_article_index',1798660752);
INSERT INTO seaql_migrations VALUES('m20261229_000004_integration_outbox_document_index',1798660752);
CREATE TABLE IF NOT EXISTS "cameras" ( "id" varchar NOT NULL PRIMARY KEY, "camera_type" varchar NOT NULL, "name" varchar NOT NULL, "address" varchar NOT NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, "last_synced_at" varchar, FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
INSERT INTO cameras VALUES('e7d99a8b-b38d-4d7a-a7c4-282e92162434','Local','Camera #1','127.0.0.1','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1,NULL);
CREATE TABLE IF NOT EXISTS "cards" ( "id" varchar NOT NULL PRIMARY KEY, "client_id" varchar NULL, "name" varchar NOT NULL, "d_begin" timestamp_text NOT NULL, "d_end" timestamp_text NOT NULL, "state" varchar NOT NULL, "comment" varchar NOT NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, "hw_id" varchar NULL, "balance" real NOT NULL DEFAULT 0, "reserved" real NOT NULL DEFAULT 0, "contract_car_id" varchar NULL, FOREIGN KEY ("client_id") REFERENCES "clients" ("id"), FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
CREATE TABLE IF NOT EXISTS "limits" ( "id" varchar NOT NULL PRIMARY KEY, "card_id" varchar NOT NULL, "limit_type" varchar NOT NULL, "product_id" varchar NULL, "d_begin" timestamp_text NOT NULL, "d_end" timestamp_text NOT NULL, "include_holidays" boolean NOT NULL DEFAULT TRUE, "limit_value" double NOT NULL DEFAULT 0, "discount_id" varchar NULL, "comment" varchar NOT NULL DEFAULT '', "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, contract_car_id TEXT, period_type TEXT NOT NULL DEFAULT 'Total', FOREIGN KEY ("card_id") REFERENCES "cards" ("id") ON DELETE CASCADE, FOREIGN KEY ("product_id") REFERENCES "products" ("id") ON DELETE SET NULL, FOREIGN KEY ("discount_id") REFERENCES "discounts" ("id") ON DELETE SET NULL, FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
CREATE TABLE IF NOT EXISTS "clients" ( "id" varchar NOT NULL PRIMARY KEY, "client_type" varchar NOT NULL, "name" varchar NOT NULL, "name_short" varchar NOT NULL, "document_code" varchar, "address" varchar, "tax_code" varchar, "bank" varchar, "contact" varchar, "login" varchar UNIQUE NOT NULL, "password" varchar NOT NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
INSERT INTO clients VALUES('cl-fleet','Legal','Fleet LLC','Fleet',NULL,NULL,NULL,NULL,NULL,'fleet','','device-e83bb745','2026-05-02T08:00:00.000Z','2026-05-02T08:00:00.000Z',NULL,1);
CREATE TABLE IF NOT EXISTS "contracts" ( "id" varchar NOT NULL PRIMARY KEY, "client_id" varchar NOT NULL, "name" varchar NOT NULL, "contract_name" varchar NOT NULL, "d_begin" timestamp_text NOT NULL, "d_end" timestamp_text NOT NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, "limit_amount" varchar NULL, "limit_reserved" varchar NOT NULL DEFAULT '0', "limit_spent" varchar NOT NULL DEFAULT '0', "status" varchar NOT NULL DEFAULT 'Draft', "signed_at" varchar NULL, "signed_by" varchar NULL, "contract_price" varchar NULL, FOREIGN KEY ("client_id") REFERENCES "clients" ("id"), FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
INSERT INTO contracts VALUES('k-poured','cl-fleet','Fleet','F-1','2026-05-01T00:00:00Z','2026-12-31T00:00:00Z','device-e83bb745','2026-05-02T08:00:00.000Z','2026-05-03T09:00:00.000Z',NULL,4,NULL,'0','0','Active','2026-05-03T09:00:00.000Z','u-1',NULL);
INSERT INTO contracts VALUES('k-unreadable','cl-fleet','Fleet','F-2','2026-05-01T00:00:00Z','2026-12-31T00:00:00Z','device-e83bb745','2026-05-02T08:00:00.000Z','2026-05-03T09:00:00.000Z',NULL,2,'500000','0','120000','Active','2026-05-03T09:00:00.000Z','u-1','abc');
INSERT INTO contracts VALUES('k-priced','cl-fleet','Fleet','F-3','2026-05-01T00:00:00Z','2026-12-31T00:00:00Z','device-e83bb745','2026-05-02T08:00:00.000Z','2026-05-03T09:00:00.000Z',NULL,3,'2250000','0','0','Active','2026-05-03T09:00:00.000Z','u-1','2250000');
INSERT INTO contracts VALUES('k-draft','cl-fleet','Fleet','F-4','2026-05-01T00:00:00Z','2026-12-31T00:00:00Z','device-e83bb745','2026-05-02T08:00:00.000Z','2026-05-02T08:00:00.000Z',NULL,1,'300000','0','0','Draft',NULL,NULL,NULL);
CREATE TABLE IF NOT EXISTS "contract_products" ( "id" varchar NOT NULL PRIMARY KEY, "contract_id" varchar NOT NULL, "product_id" varchar NOT NULL, "article" integer NOT NULL, "count" real NOT NULL, "discount_id" varchar NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, "reserved" real NOT NULL DEFAULT 0, "limit_type" varchar NOT NULL DEFAULT 'Volume', FOREIGN KEY ("contract_id") REFERENCES "contracts" ("id"), FOREIGN KEY ("product_id") REFERENCES "products" ("id"), FOREIGN KEY ("discount_id") REFERENCES "discounts" ("id"), FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
INSERT INTO contract_products VALUES('q-poured','k-poured','b7486c36-3067-4d56-bed6-dc141c3c891b',1,15.0,NULL,'device-e83bb745','2026-05-02T08:00:00.000Z','2026-05-04T10:00:00.000Z',NULL,1,0.0,'Volume');
CREATE TABLE IF NOT EXISTS "contract_cars" ( "id" varchar NOT NULL PRIMARY KEY, "contract_id" varchar NOT NULL, "name" varchar NOT NULL, "comment" varchar NOT NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, FOREIGN KEY ("contract_id") REFERENCES "contracts" ("id"), FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
CREATE TABLE IF NOT EXISTS "dispenser_ports" ( "id" varchar NOT NULL PRIMARY KEY, "protocol" varchar NOT NULL, "port_name" varchar NOT NULL, "port_speed" integer NOT NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
CREATE TABLE IF NOT EXISTS "marks" ( "id" varchar NOT NULL PRIMARY KEY, "name" varchar NOT NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
INSERT INTO marks VALUES('b9432360-9ac0-4fae-8e25-016da7e6eb04','Топливо','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1);
INSERT INTO marks VALUES('03eb3080-f579-4c52-aeff-e791d58b5cc1','Табачные изделия','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1);
INSERT INTO marks VALUES('31374e99-af05-4d92-ab51-3c23e8b14980','Обувь','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1);
INSERT INTO marks VALUES('4a94a97f-60db-456f-a3a1-c3260f3f6a2d','Одежда','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1);
INSERT INTO marks VALUES('e8c28dc6-e4d8-4bb3-9780-a8626914e859','Медикаменты','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1);
CREATE TABLE IF NOT EXISTS "orders" ( "id" varchar NOT NULL PRIMARY KEY, "order_type" varchar NOT NULL, "d_created" timestamp_text NOT NULL, "d_move" timestamp_text NULL, "summ" real NOT NULL, "tax" real NOT NULL, "discard" text NULL, "client_id" varchar NULL, "contract_id" varchar NULL, "contract_car_id" varchar NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, "comment" text NULL, "d_received" timestamp_text NULL, "created_by_user_id" text NULL, "moved_by_user_id" text NULL, FOREIGN KEY ("client_id") REFERENCES "clients" ("id"), FOREIGN KEY ("contract_id") REFERENCES "contracts" ("id"), FOREIGN KEY ("contract_car_id") REFERENCES "contract_cars" ("id"), FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
CREATE TABLE IF NOT EXISTS "payments" ( "id" varchar NOT NULL PRIMARY KEY, "order_id" varchar NOT NULL, "payment_type" varchar NOT NULL, "summ" real NOT NULL, "delivery" integer NOT NULL, "transaction" varchar NOT NULL, "ticket" varchar NOT NULL, "discard" varchar, "data" varchar NOT NULL, "card_id" varchar, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, FOREIGN KEY ("order_id") REFERENCES "orders" ("id"), FOREIGN KEY ("card_id") REFERENCES "cards" ("id") );
CREATE TABLE IF NOT EXISTS "order_items" ( "id" varchar NOT NULL PRIMARY KEY, "order_id" varchar NOT NULL, "product_id" varchar NOT NULL, "count" real NOT NULL, "price" real NOT NULL, "discount" real NOT NULL, "cost" real NOT NULL, "tax" real NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, "base_price" text NULL, FOREIGN KEY ("order_id") REFERENCES "orders" ("id") ON DELETE RESTRICT, FOREIGN KEY ("product_id") REFERENCES "products" ("id") ON DELETE RESTRICT );
CREATE TABLE IF NOT EXISTS "photos" ( "id" varchar NOT NULL PRIMARY KEY, "order_id" varchar NOT NULL, "camera_id" varchar NOT NULL, "d_created" timestamp_text NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, FOREIGN KEY ("order_id") REFERENCES "orders" ("id") ON DELETE RESTRICT, FOREIGN KEY ("camera_id") REFERENCES "cameras" ("id") ON DELETE RESTRICT );
CREATE TABLE IF NOT EXISTS "order_item_to_contract_product" ( "order_item_id" varchar NOT NULL, "contract_product_id" varchar NOT NULL, PRIMARY KEY ("order_item_id", "contract_product_id"), FOREIGN KEY ("order_item_id") REFERENCES "order_items" ("id") ON DELETE SET NULL ON UPDATE CASCADE, FOREIGN KEY ("contract_product_id") REFERENCES "contract_products" ("id") ON DELETE SET NULL ON UPDATE CASCADE );
CREATE TABLE IF NOT EXISTS "fueling_order" ( "id" varchar NOT NULL PRIMARY KEY, "title" varchar(50) NOT NULL, "d_created" timestamp_text NOT NULL, "d_move" timestamp_text NULL, "order_item_id" varchar NOT NULL UNIQUE, "nozzle_id" varchar NOT NULL, "preset_volume" real NOT NULL, "preset_amount" real NOT NULL, "volume" real NOT NULL, "amount" real NOT NULL, "preset_type" varchar(100) NOT NULL, "fueling_type" varchar(100) NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, "csms_transaction_id" integer NULL, "energy_kwh" double NULL, "power_kw" double NULL, "soc_percent" integer NULL, "preset_soc" integer NULL, "soc_start" integer NULL, "card_id" varchar NULL, "contract_product_id" varchar NULL, "unit_price" varchar NOT NULL DEFAULT '0', FOREIGN KEY ("order_item_id") REFERENCES "order_items" ("id") ON DELETE CASCADE, FOREIGN KEY ("nozzle_id") REFERENCES "nozzles" ("id") ON DELETE NO ACTION );
CREATE TABLE IF NOT EXISTS "order_item_taxes" ( "id" varchar NOT NULL PRIMARY KEY, "order_item_id" varchar NOT NULL, "name" varchar NOT NULL, "value" real NOT NULL, "rate" real NULL, FOREIGN KEY ("order_item_id") REFERENCES "order_items" ("id") ON DELETE CASCADE );
CREATE TABLE IF NOT EXISTS "order_item_discounts" ( "id" varchar NOT NULL PRIMARY KEY, "order_item_id" varchar NOT NULL, "name" varchar NOT NULL, "value" real NOT NULL, "unit_type" text NULL, "rate" real NULL, "bound" real NULL, "bound_type" text NULL, "only_above_bound" boolean NOT NULL DEFAULT FALSE, "applied_count" real NULL, FOREIGN KEY ("order_item_id") REFERENCES "order_items" ("id") ON DELETE CASCADE );
CREATE TABLE IF NOT EXISTS "prices" ( "id" varchar NOT NULL PRIMARY KEY, "product_id" varchar NOT NULL, "start_time" timestamp_text NOT NULL, "value" real NOT NULL, "price_type" varchar NOT NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, FOREIGN KEY ("product_id") REFERENCES "products" ("id"), FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
INSERT INTO prices VALUES('price-ai92','b7486c36-3067-4d56-bed6-dc141c3c891b','2026-05-01T00:00:00.000Z',8000.0,'Sale','device-e83bb745','2026-05-01T00:00:00.000Z','2026-05-01T00:00:00.000Z',NULL,1);
CREATE TABLE IF NOT EXISTS "discounts" ( "id" varchar NOT NULL PRIMARY KEY, "name" varchar(100) NOT NULL, "discount_type" varchar(100) NOT NULL, "discount_bound_type" varchar NOT NULL, "discount_unit_type" varchar NOT NULL, "product_type" varchar NULL, "bound" real NOT NULL, "value" real NOT NULL, "order_type" varchar NOT NULL DEFAULT 'Sale', "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, "order_types" text NULL, "only_above_bound" boolean NOT NULL DEFAULT FALSE, FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
CREATE TABLE IF NOT EXISTS "groups" ( "id" varchar NOT NULL PRIMARY KEY, "group_type" varchar NOT NULL, "mark_id" varchar NULL, "name" varchar NOT NULL, "parent_id" varchar NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, FOREIGN KEY ("mark_id") REFERENCES "marks" ("id"), FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
INSERT INTO "groups" VALUES('46faae77-dc25-4c02-b3fa-757148ef2ac1','No',NULL,'Магазин',NULL,'device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1);
INSERT INTO "groups" VALUES('edc061b1-4ea2-4f48-91d1-906f14e2533d','Product','b9432360-9ac0-4fae-8e25-016da7e6eb04','Жидкое топливо','46faae77-dc25-4c02-b3fa-757148ef2ac1','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1);
INSERT INTO "groups" VALUES('830519b1-d974-4ebb-a0a1-ca985ef48431','Product',NULL,'Электрозарядка','46faae77-dc25-4c02-b3fa-757148ef2ac1','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1);
CREATE TABLE IF NOT EXISTS "discount_to_group" ( "discount_id" varchar NOT NULL, "group_id" varchar NOT NULL, PRIMARY KEY ("discount_id", "group_id"), FOREIGN KEY ("discount_id") REFERENCES "discounts" ("id") ON DELETE SET NULL ON UPDATE CASCADE, FOREIGN KEY ("group_id") REFERENCES "groups" ("id") ON DELETE SET NULL ON UPDATE CASCADE );
CREATE TABLE IF NOT EXISTS "discount_to_product" ( "discount_id" varchar NOT NULL, "product_id" varchar NOT NULL, PRIMARY KEY ("discount_id", "product_id"), FOREIGN KEY ("discount_id") REFERENCES "discounts" ("id") ON DELETE SET NULL ON UPDATE CASCADE, FOREIGN KEY ("product_id") REFERENCES "prices" ("id") ON DELETE SET NULL ON UPDATE CASCADE );
CREATE TABLE IF NOT EXISTS "shifts" ( "id" varchar NOT NULL PRIMARY KEY, "d_open" timestamp_text NOT NULL, "data_open" text NOT NULL, "user_open_id" varchar NOT NULL, "d_close" timestamp_text, "data_close" text, "user_close_id" varchar, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, FOREIGN KEY ("user_open_id") REFERENCES "users" ("id") ON DELETE RESTRICT, FOREIGN KEY ("user_close_id") REFERENCES "users" ("id") ON DELETE RESTRICT, FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
CREATE TABLE IF NOT EXISTS "tanks" ( "id" varchar NOT NULL PRIMARY KEY, "name" varchar NOT NULL, "protocol" varchar DEFAULT '', "address" tinyint DEFAULT 1, "server_address" varchar DEFAULT '', "server_port" integer DEFAULT NULL, "port_name" varchar DEFAULT '', "port_speed" integer DEFAULT NULL, "balance" real NOT NULL, "volume_max" real NOT NULL, "product_id" varchar NOT NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, FOREIGN KEY ("product_id") REFERENCES "products" ("id"), FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
CREATE TABLE IF NOT EXISTS "units" ( "id" varchar NOT NULL PRIMARY KEY, "name" varchar NOT NULL, "short_name" varchar NOT NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, "last_synced_at" varchar, FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
INSERT INTO units VALUES('fb30bb50-6b39-48eb-bc6e-2d5b96b97586','Килограм','кг','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1,NULL);
INSERT INTO units VALUES('9eebc36d-bc25-485f-a08a-cf4c98cd0d13','Литр','л','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1,NULL);
INSERT INTO units VALUES('897cb798-7fdc-4b6a-b724-e0e936c97b3d','Сум','с','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1,NULL);
INSERT INTO units VALUES('1208f05d-19af-4780-b419-9b8f2a3693f3','Штук','шт','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1,NULL);
INSERT INTO units VALUES('f39722a5-d370-4eb3-bda7-cfda4e2be514','Киловатт-час','кВт·ч','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1,NULL);
CREATE TABLE IF NOT EXISTS "users" ( "id" varchar NOT NULL PRIMARY KEY, "full_name" varchar NOT NULL, "username" varchar NOT NULL, "password" varchar NOT NULL, "phone_number" varchar NOT NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
INSERT INTO users VALUES('8275cea2-f28e-4ca7-ac96-f67aab879828','Administrator','admin','$argon2id$v=19$m=19456,t=2,p=1$7Bvm/Zt1zviZVT9/+Vrojw$oKyVJYeF6p0A3U/szL7bHJxRPDoQ4AM2ZxZ8/w+yfDo','+998000000000','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1);
INSERT INTO users VALUES('eec6bae4-8a6d-429d-879b-baba09d50658','Operator','operator','$argon2id$v=19$m=19456,t=2,p=1$B3S1X1tT+RAkfS2WvFPlOQ$RFEg7M7i6tn8cpax3mJt+bhDG491SjN2L0MA7TVn8Ak','+998000000000','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1);
CREATE TABLE IF NOT EXISTS "roles" ( "id" varchar NOT NULL PRIMARY KEY, "name" varchar NOT NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
INSERT INTO roles VALUES('de1593ae-010c-493d-a25e-27753f2feed4','Administrator','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1);
INSERT INTO roles VALUES('9aa4faf1-1d3c-4b37-a1cf-2a74e3ec37ee','Manager','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1);
INSERT INTO roles VALUES('5318c92d-edbd-42de-879c-7674f3144f1d','Seller','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1);
INSERT INTO roles VALUES('d77ae872-af4b-4fd8-b641-a1de7ae52911','Operator','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1);
INSERT INTO roles VALUES('1f011374-e018-44c9-9800-fcfedf350e9a','Remote','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1);
CREATE TABLE IF NOT EXISTS "user_to_role" ( "user_id" varchar NOT NULL, "role_id" varchar NOT NULL, PRIMARY KEY ("user_id", "role_id"), FOREIGN KEY ("user_id") REFERENCES "users" ("id") ON DELETE SET NULL ON UPDATE CASCADE, FOREIGN KEY ("role_id") REFERENCES "roles" ("id") ON DELETE SET NULL ON UPDATE CASCADE );
INSERT INTO user_to_role VALUES('8275cea2-f28e-4ca7-ac96-f67aab879828','de1593ae-010c-493d-a25e-27753f2feed4');
INSERT INTO user_to_role VALUES('8275cea2-f28e-4ca7-ac96-f67aab879828','5318c92d-edbd-42de-879c-7674f3144f1d');
INSERT INTO user_to_role VALUES('eec6bae4-8a6d-429d-879b-baba09d50658','5318c92d-edbd-42de-879c-7674f3144f1d');
INSERT INTO user_to_role VALUES('eec6bae4-8a6d-429d-879b-baba09d50658','d77ae872-af4b-4fd8-b641-a1de7ae52911');
CREATE TABLE IF NOT EXISTS "taxes" ( "id" varchar NOT NULL PRIMARY KEY, "name" varchar NOT NULL, "short_name" varchar(10) NOT NULL, "rate" real NOT NULL, "is_inclusive" boolean NOT NULL, "d_begin" timestamp_text NOT NULL, "order_type" varchar NOT NULL DEFAULT 'Sale', "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
CREATE TABLE IF NOT EXISTS "tax_to_product" ( "tax_id" varchar NOT NULL, "product_id" varchar NOT NULL, PRIMARY KEY ("tax_id", "product_id"), FOREIGN KEY ("tax_id") REFERENCES "taxes" ("id") ON DELETE SET NULL ON UPDATE CASCADE, FOREIGN KEY ("product_id") REFERENCES "products" ("id") ON DELETE SET NULL ON UPDATE CASCADE );
CREATE TABLE IF NOT EXISTS "device_config" ( "id" varchar NOT NULL DEFAULT 'singleton' PRIMARY KEY, "device_uuid" varchar NOT NULL UNIQUE, "device_id" varchar UNIQUE, "device_name" varchar NOT NULL, "device_token" varchar, "server_url" varchar, "company_name" varchar, "company_tax_code" varchar, "company_address" varchar, "station_name" varchar, "shop_name" varchar, "last_sync_at" varchar, "is_registered" boolean NOT NULL DEFAULT FALSE, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP' , "company_phone" varchar, "company_email" varchar, "company_website" varchar, "receipt_footer" text, "receipt_template58mm" text, "receipt_template80mm" text, "qr_code_url" varchar, "logo_path" varchar NULL, "label_template" text NULL, "csms_enabled" boolean NOT NULL DEFAULT FALSE, "csms_url" varchar NULL, "csms_api_key" varchar NULL, "company_id" varchar NULL, "department_id" varchar NULL, "department_name" varchar NULL, "base_url" varchar NULL, "income_price_edit_allowed" boolean NOT NULL DEFAULT FALSE, "income_backdate_allowed" boolean NOT NULL DEFAULT FALSE, "income_backdate_max_days" integer NOT NULL DEFAULT 7, "server_url_credentials" varchar NULL, "base_url_credentials" varchar NULL);
INSERT INTO device_config VALUES('singleton','e83bb745-c0e8-4a15-a785-fe6d93bf8152','device-e83bb745','Development Device',NULL,'http://127.0.0.1:8080','Korvane Company','123456789','Tashkent, Uzbekistan','Main Station','Shop #1',NULL,0,'CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,0,NULL,NULL,NULL,NULL,NULL,NULL,0,0,7,NULL,NULL);
CREATE TABLE dispensers (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL,
    base_address INTEGER NOT NULL,
    port_id TEXT NULL REFERENCES dispenser_ports(id),
    camera_id TEXT NULL REFERENCES cameras(id),
    state TEXT NOT NULL,
    dispenser_type TEXT NOT NULL DEFAULT 'FuelLiquid',
    csms_charge_point_id TEXT NULL,
    device_id TEXT NOT NULL REFERENCES device_config(device_id),
    created_at TEXT NOT NULL DEFAULT 'CURRENT_TIMESTAMP',
    updated_at TEXT NOT NULL DEFAULT 'CURRENT_TIMESTAMP',
    deleted_at TEXT NULL,
    version INTEGER NOT NULL DEFAULT 1
, "max_single_volume" text NULL);
CREATE TABLE IF NOT EXISTS "sync_queue" ( "id" integer NOT NULL PRIMARY KEY AUTOINCREMENT, "entity_type" varchar(50) NOT NULL, "entity_id" varchar NOT NULL, "action" varchar(10) NOT NULL DEFAULT 'upsert', "data" text NOT NULL, "version" bigint NOT NULL DEFAULT 1, "updated_at" varchar NOT NULL, "synced" boolean NOT NULL DEFAULT FALSE, "created_at" timestamp_text NOT NULL DEFAULT CURRENT_TIMESTAMP );
CREATE TABLE IF NOT EXISTS "sync_status" ( "entity_type" varchar(50) NOT NULL PRIMARY KEY, "last_synced_at" varchar, "last_cursor" varchar, "updated_at" timestamp_text NOT NULL DEFAULT CURRENT_TIMESTAMP );
CREATE TABLE _seed_uuid_migration_v1 (old_id TEXT PRIMARY KEY NOT NULL,new_id TEXT NOT NULL,entity TEXT NOT NULL);
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0000-000000000001','de1593ae-010c-493d-a25e-27753f2feed4','role');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0000-000000000002','9aa4faf1-1d3c-4b37-a1cf-2a74e3ec37ee','role');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0000-000000000003','5318c92d-edbd-42de-879c-7674f3144f1d','role');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0000-000000000004','d77ae872-af4b-4fd8-b641-a1de7ae52911','role');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0000-000000000005','1f011374-e018-44c9-9800-fcfedf350e9a','role');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0001-000000000001','8275cea2-f28e-4ca7-ac96-f67aab879828','user');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0001-000000000002','eec6bae4-8a6d-429d-879b-baba09d50658','user');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0002-000000000001','fb30bb50-6b39-48eb-bc6e-2d5b96b97586','unit');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0002-000000000002','9eebc36d-bc25-485f-a08a-cf4c98cd0d13','unit');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0002-000000000003','897cb798-7fdc-4b6a-b724-e0e936c97b3d','unit');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0002-000000000004','1208f05d-19af-4780-b419-9b8f2a3693f3','unit');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0002-000000000005','f39722a5-d370-4eb3-bda7-cfda4e2be514','unit');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0004-000000000001','e7d99a8b-b38d-4d7a-a7c4-282e92162434','camera');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0005-000000000001','b9432360-9ac0-4fae-8e25-016da7e6eb04','mark');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0005-000000000002','03eb3080-f579-4c52-aeff-e791d58b5cc1','mark');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0005-000000000003','31374e99-af05-4d92-ab51-3c23e8b14980','mark');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0005-000000000004','4a94a97f-60db-456f-a3a1-c3260f3f6a2d','mark');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0005-000000000005','e8c28dc6-e4d8-4bb3-9780-a8626914e859','mark');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0006-000000000001','46faae77-dc25-4c02-b3fa-757148ef2ac1','group');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0006-000000000002','edc061b1-4ea2-4f48-91d1-906f14e2533d','group');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0006-000000000003','830519b1-d974-4ebb-a0a1-ca985ef48431','group');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0008-000000000001','b7486c36-3067-4d56-bed6-dc141c3c891b','product');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0008-000000000002','42469fa9-24cf-4480-9ab3-b124ab84f001','product');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0008-000000000003','f730c32f-4b2c-4fd2-b4f2-3c48fa822ccb','product');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0008-000000000004','49a0de5e-2fe7-4b93-bf80-1d2fde10255f','product');
INSERT INTO _seed_uuid_migration_v1 VALUES('00000000-0000-0000-0008-000000000010','e11229d5-ecd5-4dab-9988-9a572bc9e517','product');
INSERT INTO _seed_uuid_migration_v1 VALUES('dev-00000000-0000-0000-0000-000000000001','e83bb745-c0e8-4a15-a785-fe6d93bf8152','device_uuid');
INSERT INTO _seed_uuid_migration_v1 VALUES('device-default-001','device-e83bb745','device_id');
CREATE TABLE IF NOT EXISTS "department_product" ( "department_id" varchar NOT NULL, "product_id" varchar NOT NULL, "company_id" varchar NOT NULL, "balance" real NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 0, PRIMARY KEY ("department_id", "product_id") );
CREATE TABLE IF NOT EXISTS "card_topups" ( "id" varchar NOT NULL PRIMARY KEY, "card_id" varchar NOT NULL, "amount" real NOT NULL, "order_id" varchar NULL, "comment" varchar NOT NULL DEFAULT '', "created_by" varchar NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "version" bigint NOT NULL DEFAULT 1, FOREIGN KEY ("card_id") REFERENCES "cards" ("id"), FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
CREATE TABLE IF NOT EXISTS "contract_payments" ( "id" varchar NOT NULL PRIMARY KEY, "contract_id" varchar NOT NULL, "payment_type" varchar NOT NULL, "summ" varchar NOT NULL DEFAULT '0', "transaction" varchar NOT NULL DEFAULT '', "data" varchar NOT NULL DEFAULT '', "created_by" varchar NULL, "d_created" varchar NOT NULL, "created_at" varchar NOT NULL, "updated_at" varchar NOT NULL, "deleted_at" varchar NULL, "version" bigint NOT NULL DEFAULT 1 );
INSERT INTO contract_payments VALUES('pay-1','k-poured','Cash','100000','','','u-1','2026-05-02T08:10:00.000Z','2026-05-02T08:10:00.000Z','2026-05-02T08:10:00.000Z',NULL,1);
INSERT INTO contract_payments VALUES('pay-2','k-poured','CashlessCard','60000','tx-2','','u-1','2026-05-02T08:20:00.000Z','2026-05-02T08:20:00.000Z','2026-05-02T08:20:00.000Z',NULL,1);
INSERT INTO contract_payments VALUES('pay-gone','k-poured','Cash','50000','','','u-1','2026-05-02T08:30:00.000Z','2026-05-02T08:30:00.000Z','2026-05-02T08:40:00.000Z','2026-05-02T08:40:00.000Z',2);
INSERT INTO contract_payments VALUES('pay-3','k-unreadable','Cash','500000','','','u-1','2026-05-02T08:10:00.000Z','2026-05-02T08:10:00.000Z','2026-05-02T08:10:00.000Z',NULL,1);
INSERT INTO contract_payments VALUES('pay-4','k-priced','Cash','2250000','','','u-1','2026-05-02T08:10:00.000Z','2026-05-02T08:10:00.000Z','2026-05-02T08:10:00.000Z',NULL,1);
INSERT INTO contract_payments VALUES('pay-5','k-draft','Cash','100000','','','u-1','2026-05-02T08:10:00.000Z','2026-05-02T08:10:00.000Z','2026-05-02T08:10:00.000Z',NULL,1);
CREATE TABLE IF NOT EXISTS "settlement_journal" ( "id" varchar NOT NULL PRIMARY KEY, "order_id" varchar NOT NULL, "op" varchar NOT NULL, "target_id" varchar NOT NULL, "delta_a" varchar NOT NULL, "delta_b" varchar NOT NULL, "status" varchar NOT NULL DEFAULT 'Pending', "attempts" integer NOT NULL DEFAULT 0, "last_error" varchar NULL, "created_at" varchar NOT NULL, "updated_at" varchar NOT NULL );
CREATE TABLE nozzles (
    id TEXT PRIMARY KEY NOT NULL,
    dispenser_id TEXT NOT NULL REFERENCES dispensers(id) ON DELETE CASCADE,
    address INTEGER NOT NULL,
    tank_id TEXT NULL REFERENCES tanks(id),
    csms_connector_id INTEGER NULL,
    connector_type TEXT NULL,
    max_power_kw REAL NULL,
    device_id TEXT NOT NULL REFERENCES device_config(device_id),
    created_at TEXT NOT NULL DEFAULT 'CURRENT_TIMESTAMP',
    updated_at TEXT NOT NULL DEFAULT 'CURRENT_TIMESTAMP',
    deleted_at TEXT NULL,
    version INTEGER NOT NULL DEFAULT 1,
    nozzle_no INTEGER NULL
);
CREATE TABLE _pending_discount_link_push (
    discount_id TEXT PRIMARY KEY NOT NULL
);
CREATE TABLE _pending_row_push (
entity_type TEXT NOT NULL,
entity_id TEXT NOT NULL,
PRIMARY KEY (entity_type, entity_id)
);
CREATE TABLE IF NOT EXISTS "integration_settings" ( "id" integer NOT NULL PRIMARY KEY, "enabled" boolean NOT NULL DEFAULT FALSE, "base_url" varchar NOT NULL DEFAULT '', "username" varchar NOT NULL DEFAULT '', "password_enc" varchar NOT NULL DEFAULT '', "doc_types" varchar NOT NULL DEFAULT '[]', "start_at" varchar NULL, "paused_reason" varchar NULL, "last_success_at" varchar NULL, "last_error" varchar NULL, "last_error_at" varchar NULL, "last_reconcile_at" varchar NULL, "last_reconcile_summary" varchar NULL, "updated_at" varchar NOT NULL , access_token_enc TEXT NULL, token_expires_at TEXT NULL, shifts_backfilled_at TEXT NULL);
CREATE TABLE IF NOT EXISTS "integration_documents" ( "document_id" varchar NOT NULL PRIMARY KEY, "status" varchar NOT NULL, "payload" varchar NOT NULL, "checksum" varchar NOT NULL, "posted_at" varchar NOT NULL, "deleted_at" varchar NULL, "updated_at" varchar NOT NULL );
CREATE TABLE IF NOT EXISTS "integration_outbox" ( "id" integer NOT NULL PRIMARY KEY AUTOINCREMENT, "document_id" varchar NOT NULL, "event" varchar NOT NULL, "status" varchar NOT NULL, "attempts" integer NOT NULL DEFAULT 0, "next_attempt_at" varchar NOT NULL, "last_error" varchar NULL, "response_status" integer NULL, "created_at" varchar NOT NULL, "sent_at" varchar NULL, "response_body" varchar NULL , event_id TEXT NULL, payload TEXT NULL);
CREATE TABLE IF NOT EXISTS "fueling_order_arming" ("fueling_order_id" TEXT NOT NULL PRIMARY KEY, "nozzle_id" TEXT NOT NULL, "volume_total" INTEGER NOT NULL, "created_at" TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS "catalogue_stamp" ("id" INTEGER PRIMARY KEY CHECK ("id" = 1), "stamp" INTEGER NOT NULL);
INSERT INTO catalogue_stamp VALUES(1,-6079835543501718344);
CREATE TABLE IF NOT EXISTS "nozzle_first_reading" ("nozzle_id" TEXT NOT NULL PRIMARY KEY, "volume_total" INTEGER NOT NULL, "fueling_rowid" INTEGER NOT NULL, "created_at" TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS "recovered_pour_orders" ("order_id" TEXT NOT NULL PRIMARY KEY, "created_at" TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS "ev_charge_holds" ("fueling_order_id" TEXT NOT NULL PRIMARY KEY, "order_id" TEXT NOT NULL, "transaction_id" INTEGER NULL, "energy_kwh" REAL NULL, "message" TEXT NOT NULL, "created_at" TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS "nozzle_totaliser_readings" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "nozzle_id" TEXT NOT NULL, "series" INTEGER NOT NULL, "volume_total" INTEGER NOT NULL, "source" TEXT NOT NULL, "fueling_order_id" TEXT NULL, "taken_at" TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS "products" ( "id" varchar NOT NULL PRIMARY KEY, "name" varchar NOT NULL, "short_name" varchar NOT NULL, "product_type" varchar NOT NULL, "unit_id" varchar NOT NULL, "bar_code" varchar NOT NULL, "article" varchar NOT NULL, "balance" real NOT NULL, "group_id" varchar NOT NULL, "device_id" varchar NOT NULL, "created_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "updated_at" varchar NOT NULL DEFAULT 'CURRENT_TIMESTAMP', "deleted_at" varchar, "version" bigint NOT NULL DEFAULT 1, "image_paths" text NULL, "merged_into_id" text NULL, FOREIGN KEY ("unit_id") REFERENCES "units" ("id"), FOREIGN KEY ("group_id") REFERENCES "groups" ("id"), FOREIGN KEY ("device_id") REFERENCES "device_config" ("device_id") );
INSERT INTO products VALUES('b7486c36-3067-4d56-bed6-dc141c3c891b','Бензин АИ92','АИ92','FuelLiquid','9eebc36d-bc25-485f-a08a-cf4c98cd0d13','1','1',0.0,'edc061b1-4ea2-4f48-91d1-906f14e2533d','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1,NULL,NULL);
INSERT INTO products VALUES('42469fa9-24cf-4480-9ab3-b124ab84f001','Бензин АИ95','АИ95','FuelLiquid','9eebc36d-bc25-485f-a08a-cf4c98cd0d13','2','2',0.0,'edc061b1-4ea2-4f48-91d1-906f14e2533d','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1,NULL,NULL);
INSERT INTO products VALUES('f730c32f-4b2c-4fd2-b4f2-3c48fa822ccb','Бензин АИ98','АИ98','FuelLiquid','9eebc36d-bc25-485f-a08a-cf4c98cd0d13','3','3',0.0,'edc061b1-4ea2-4f48-91d1-906f14e2533d','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1,NULL,NULL);
INSERT INTO products VALUES('49a0de5e-2fe7-4b93-bf80-1d2fde10255f','Бензин АИ100','АИ100','FuelLiquid','9eebc36d-bc25-485f-a08a-cf4c98cd0d13','4','4',0.0,'edc061b1-4ea2-4f48-91d1-906f14e2533d','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1,NULL,NULL);
INSERT INTO products VALUES('e11229d5-ecd5-4dab-9988-9a572bc9e517','Электроэнергия','Электро','Electricity','f39722a5-d370-4eb3-bda7-cfda4e2be514','EV001','EV001',0.0,'830519b1-d974-4ebb-a0a1-ca985ef48431','device-e83bb745','CURRENT_TIMESTAMP','CURRENT_TIMESTAMP',NULL,1,NULL,NULL);
DELETE FROM sqlite_sequence;
INSERT INTO sqlite_sequence VALUES('nozzle_totaliser_readings',0);
CREATE INDEX "idx_cameras_updated_at" ON "cameras" ("updated_at");
CREATE INDEX "idx_cameras_deleted_at" ON "cameras" ("deleted_at");
CREATE INDEX "idx_limits_card_id" ON "limits" ("card_id");
CREATE INDEX "idx_limits_product_id" ON "limits" ("product_id");
CREATE INDEX "idx_limits_dates" ON "limits" ("d_begin", "d_end");
CREATE INDEX "idx_orders_client" ON "orders" ("client_id");
CREATE INDEX "idx_orders_contract" ON "orders" ("contract_id");
CREATE INDEX "idx_orders_contract_car" ON "orders" ("contract_car_id");
CREATE INDEX "idx_fueling_order_nozzle" ON "fueling_order" ("nozzle_id");
CREATE UNIQUE INDEX "idx_fueling_order_order_item" ON "fueling_order" ("order_item_id");
CREATE INDEX "idx_units_updated_at" ON "units" ("updated_at");
CREATE INDEX "idx_units_deleted_at" ON "units" ("deleted_at");
CREATE INDEX "idx_orders_d_created" ON "orders" ("d_created");
CREATE INDEX "idx_orders_type_date" ON "orders" ("order_type", "d_created");
CREATE INDEX "idx_orders_d_move" ON "orders" ("d_move");
CREATE INDEX "idx_orders_client_id" ON "orders" ("client_id");
CREATE INDEX "idx_order_items_order_id" ON "order_items" ("order_id");
CREATE INDEX "idx_order_items_product_id" ON "order_items" ("product_id");
CREATE INDEX "idx_fueling_orders_d_created" ON "fueling_order" ("d_created");
CREATE INDEX "idx_fueling_orders_nozzle_date" ON "fueling_order" ("nozzle_id", "d_created");
CREATE INDEX "idx_fueling_orders_d_move" ON "fueling_order" ("d_move");
CREATE INDEX "idx_fueling_orders_order_item_id" ON "fueling_order" ("order_item_id");
CREATE INDEX "idx_shifts_d_open" ON "shifts" ("d_open");
CREATE INDEX "idx_shifts_d_close" ON "shifts" ("d_close");
CREATE INDEX "idx_shifts_user_open_id" ON "shifts" ("user_open_id");
CREATE INDEX "idx_tanks_name" ON "tanks" ("name");
CREATE INDEX "idx_payments_order_id" ON "payments" ("order_id");
CREATE INDEX "idx_prices_product_id" ON "prices" ("product_id");
CREATE INDEX "idx_prices_start_time" ON "prices" ("start_time");
CREATE INDEX "idx_orders_type_d_move" ON "orders" ("order_type", "d_move");
CREATE INDEX "idx_sync_queue_synced" ON "sync_queue" ("synced");
CREATE INDEX "idx_sync_queue_entity" ON "sync_queue" ("entity_type", "entity_id");
CREATE INDEX "idx_department_product_product_id" ON "department_product" ("product_id");
CREATE INDEX "idx_department_product_updated_at" ON "department_product" ("updated_at");
CREATE INDEX "idx_cards_hw_id" ON "cards" ("hw_id");
CREATE INDEX "idx_cards_contract_car_id" ON "cards" ("contract_car_id");
CREATE INDEX idx_limits_contract_car_id ON limits (contract_car_id);
CREATE INDEX "idx_contract_payments_contract_id" ON "contract_payments" ("contract_id");
CREATE INDEX "idx_settlement_journal_status" ON "settlement_journal" ("status");
CREATE UNIQUE INDEX idx_nozzles_dispenser_address_alive
ON nozzles (dispenser_id, address)
WHERE deleted_at IS NULL;
CREATE INDEX "idx_integration_documents_posted_at" ON "integration_documents" ("posted_at");
CREATE INDEX "idx_integration_outbox_status_id" ON "integration_outbox" ("status", "id");
CREATE INDEX "idx_orders_effective_date" ON "orders" (COALESCE(d_received, d_move));
CREATE INDEX "idx_orders_summ" ON "orders" ("summ");
CREATE INDEX "idx_orders_tax" ON "orders" ("tax");
CREATE INDEX "idx_fueling_order_arming_nozzle_total" ON "fueling_order_arming" ("nozzle_id", "volume_total");
CREATE TRIGGER "catalogue_stamp_after_insert_on_prices" AFTER INSERT ON "prices" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_delete_on_prices" AFTER DELETE ON "prices" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_update_on_prices" AFTER UPDATE ON "prices" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_insert_on_tax_to_product" AFTER INSERT ON "tax_to_product" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_delete_on_tax_to_product" AFTER DELETE ON "tax_to_product" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_update_on_tax_to_product" AFTER UPDATE ON "tax_to_product" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_insert_on_taxes" AFTER INSERT ON "taxes" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_delete_on_taxes" AFTER DELETE ON "taxes" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_update_on_taxes" AFTER UPDATE ON "taxes" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_insert_on_discount_to_product" AFTER INSERT ON "discount_to_product" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_delete_on_discount_to_product" AFTER DELETE ON "discount_to_product" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_update_on_discount_to_product" AFTER UPDATE ON "discount_to_product" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_insert_on_discounts" AFTER INSERT ON "discounts" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_delete_on_discounts" AFTER DELETE ON "discounts" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_update_on_discounts" AFTER UPDATE ON "discounts" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_insert_on_groups" AFTER INSERT ON "groups" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_delete_on_groups" AFTER DELETE ON "groups" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_update_on_groups" AFTER UPDATE ON "groups" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_insert_on_discount_to_group" AFTER INSERT ON "discount_to_group" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_delete_on_discount_to_group" AFTER DELETE ON "discount_to_group" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_update_on_discount_to_group" AFTER UPDATE ON "discount_to_group" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_insert_on_units" AFTER INSERT ON "units" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_delete_on_units" AFTER DELETE ON "units" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_update_on_units" AFTER UPDATE ON "units" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE INDEX "idx_orders_created_id" ON "orders" ("d_created", "id");
CREATE INDEX "idx_orders_moved_effective_date" ON "orders" (COALESCE(d_received, d_move)) WHERE deleted_at IS NULL AND d_move IS NOT NULL;
CREATE INDEX "idx_orders_moved_type_effective_date" ON "orders" ("order_type", COALESCE(d_received, d_move), "id") WHERE deleted_at IS NULL AND d_move IS NOT NULL;
CREATE INDEX "nozzle_totaliser_readings_nozzle" ON "nozzle_totaliser_readings" ("nozzle_id", "series", "id");
CREATE UNIQUE INDEX "nozzle_totaliser_readings_order" ON "nozzle_totaliser_readings" ("fueling_order_id") WHERE "fueling_order_id" IS NOT NULL;
CREATE INDEX "idx_products_balance" ON "products" ("balance");
CREATE UNIQUE INDEX "idx_products_bar_code" ON "products" ("bar_code") WHERE "bar_code" <> '';
CREATE INDEX idx_products_merged_into_id ON products (merged_into_id) WHERE merged_into_id IS NOT NULL;
CREATE INDEX "idx_products_name" ON "products" ("name");
CREATE INDEX "idx_products_product_type" ON "products" ("product_type");
CREATE TRIGGER "catalogue_stamp_after_delete_on_products" AFTER DELETE ON "products" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_insert_on_products" AFTER INSERT ON "products" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE TRIGGER "catalogue_stamp_after_update_on_products" AFTER UPDATE OF "id", "name", "short_name", "product_type", "unit_id", "bar_code", "article", "group_id", "device_id", "created_at", "updated_at", "deleted_at", "version", "image_paths", "merged_into_id" ON "products" BEGIN INSERT INTO "catalogue_stamp" ("id", "stamp") VALUES (1, random()) ON CONFLICT ("id") DO UPDATE SET "stamp" = "excluded"."stamp"; END;
CREATE UNIQUE INDEX "idx_products_article" ON "products" ("article") WHERE "article" <> '';
CREATE INDEX "idx_products_article_number_deleted_at" ON "products" (CAST("article" AS INTEGER), "deleted_at");
CREATE INDEX "idx_integration_outbox_document_event" ON "integration_outbox" ("document_id", "event");
COMMIT;
